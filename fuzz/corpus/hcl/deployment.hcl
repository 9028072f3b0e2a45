# deployment
AZURE_ADMIN_LOGIN_NAME = "admin@example.onmicrosoft.com"
DOMAIN_NAME: "aadds.example.com"
LOGGER_JSON_FORMAT = false
PFX_CERTIFICATE_EXPIRY_DAYS = 1e3
VRX.PORT = 8082
VRX {
  IP_ADDRESS = "10.0.0.5" // inline
  KEY = "k\u00e9y ${HOME}"
}
server "web" "a" { port = 0x50, tags = ["a", "b",] }
/* block
   comment */
object = { a = 1, b = "x" }
text = <<-EOF
    indented
      more
    EOF

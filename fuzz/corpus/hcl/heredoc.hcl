x = <<EOF
plain ${x}
EOF
y = [ { a = null }, -1.5e-3, true ]

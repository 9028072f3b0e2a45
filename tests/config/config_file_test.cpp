#include "config/config_file.hpp"

#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace quenda {
namespace {

using nlohmann::json;
using namespace std::string_literals;

std::string errorText(const Result<json>& result) {
    return result ? "no error, got " + result->dump() : result.error().Text();
}

// The same small configuration in every format.
TEST(ConfigFile, ParsesTheSameSettingsInEveryFormat) {
    const std::string typed = R"({"DOMAIN_NAME":"example.com","VRX":{"PORT":8082},"LOGGER_JSON_FORMAT":true})";
    // Properties and dotenv keep dotted names flat and every value as text.
    const std::string flatText = R"({"DOMAIN_NAME":"example.com","VRX.PORT":"8082","LOGGER_JSON_FORMAT":"true"})";
    const std::string jsonText = R"({"DOMAIN_NAME": "example.com", "VRX": {"PORT": 8082}, "LOGGER_JSON_FORMAT": true})";
    const std::string toml = "DOMAIN_NAME = \"example.com\"\nLOGGER_JSON_FORMAT = true\n[VRX]\nPORT = 8082\n";
    const std::string yaml = "DOMAIN_NAME: example.com\nVRX:\n  PORT: 8082\nLOGGER_JSON_FORMAT: true\n";
    const std::string properties = "DOMAIN_NAME=example.com\nVRX.PORT=8082\nLOGGER_JSON_FORMAT=true\n";
    const std::string hcl = "DOMAIN_NAME = \"example.com\"\nVRX {\n  PORT = 8082\n}\nLOGGER_JSON_FORMAT = true\n";
    const std::string dotenv = "DOMAIN_NAME=example.com\nVRX.PORT=8082\nLOGGER_JSON_FORMAT=true\n";
    // INI sees entries inside sections only: the first two are dropped.
    const std::string ini = "DOMAIN_NAME = example.com\nLOGGER_JSON_FORMAT = true\n[VRX]\nPORT = 8082\n";

    struct Case {
        std::string extension;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"json", jsonText, typed},
        {"toml", toml, typed},
        {"yaml", yaml, typed},
        {"yml", yaml, typed},
        {"properties", properties, flatText},
        {"props", properties, flatText},
        {"prop", properties, flatText},
        {"hcl", hcl, typed},
        {"dotenv", dotenv, flatText},
        {"env", dotenv, flatText},
        {"ini", ini, R"({"VRX":{"PORT":"8082"}})"},
    };
    ASSERT_EQ(std::size(cases), std::size(ConfigExtensions));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_TRUE(IsConfigExtension(c.extension));
        Result<json> got = ParseConfigText(c.input, c.extension);
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, json::parse(c.want));
        // A byte-order mark in front changes nothing.
        Result<json> withBom = ParseConfigText("\xEF\xBB\xBF" + c.input, c.extension);
        ASSERT_TRUE(withBom.has_value()) << withBom.error().Text();
        EXPECT_EQ(*withBom, *got);
    }
}

// An empty file is an empty configuration in every format, JSON included, so that a file
// caught half-written reads as "no settings" rather than as an error.
TEST(ConfigFile, EmptyTextIsAnEmptyConfiguration) {
    for (std::string_view extension : ConfigExtensions) {
        for (const std::string text : {"", " \n\t\r\n", "\xEF\xBB\xBF"}) {
            SCOPED_TRACE(std::string(extension) + " with " + std::to_string(text.size()) + " bytes");
            Result<json> got = ParseConfigText(text, extension);
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, json::object());
        }
    }
}

TEST(ConfigFile, RejectsBadContent) {
    struct Case {
        std::string name;
        std::string extension;
        std::string input;
        std::string want;
    };
    const std::string deepBrackets(100000, '[');
    const Case cases[] = {
        {"unknown extension", "conf", "a=1",
         "unsupported configuration format \"conf\" (known: json, toml, yaml, yml,"},
        {"extension in other case", "JSON", "{}", "unsupported configuration format \"JSON\""},
        {"json syntax", "json", "{\"a\": }", "invalid JSON: line 1, column 7: syntax error while parsing value"},
        {"json truncated", "json", "{\"a\": [1, 2", "invalid JSON: line 1, column 12: syntax error"},
        {"json top-level list", "json", "[1, 2]",
         "invalid JSON: the top level must be an object of settings, not a list"},
        {"json top-level scalar", "json", "\"x\"",
         "invalid JSON: the top level must be an object of settings, not a single value"},
        {"json deep nesting", "json", "{\"a\":" + deepBrackets, "invalid JSON: nested deeper than 64 levels"},
        {"yaml syntax", "yaml", "a: [1, 2\nb: 3\n", "invalid YAML: line "},
        {"yaml bad indentation", "yml", "a:\n  b: 1\n c: 2\n", "invalid YAML: line 3, column 2: end of map not found"},
        {"yaml top-level list", "yaml", "- a\n- b\n",
         "invalid YAML: the top level must be a mapping of settings, not a list"},
        {"yaml top-level scalar", "yaml", "just text\n",
         "invalid YAML: the top level must be a mapping of settings, not a single value"},
        {"yaml deep flow nesting", "yaml", "a: " + deepBrackets, "invalid YAML: nested deeper than 64 levels"},
        {"yaml nesting over the limit", "yaml", "a: " + std::string(70, '[') + std::string(70, ']'),
         "invalid YAML: line 1, column 67: nested deeper than 64 levels"},
        // Converted, it would nest without end; the error stands at the alias that closes the loop.
        {"yaml alias inside the list it names", "yaml", "a: &x [1, *x]\n",
         "invalid YAML: line 1, column 11: nested deeper than 64 levels"},
        {"yaml list as a key", "yaml", "? [a, b]\n: 1\n",
         "invalid YAML: line 1, column 3: a mapping key must be text, not a list, a mapping or null"},
        {"toml syntax", "toml", "a = \n", "invalid TOML: line 1, column 5: "},
        {"toml redefined key", "toml", "a = 1\na = 2\n", "invalid TOML: line 2, column 5: "},
        {"toml endless dotted key", "toml",
         "a" +
             [] {
                 std::string s;
                 for (int i = 0; i < 100000; ++i) s += ".a";
                 return s;
             }() +
             " = 1\n",
         "invalid TOML: line 1, column 128: key nested deeper than 64 levels"},
        {"toml deep inline arrays", "toml", "a = " + deepBrackets, "invalid TOML: "},
        // toml++ asserts on this one where NDEBUG is not set.
        {"toml table header without a name", "toml", "[\n", "invalid TOML: line 1, column 2: "},
        // toml++ would crash on these; TOML allows only ASCII outside strings and comments.
        {"toml letter beyond ASCII in a table header", "toml", "[[\xC6\x8A]]\n",
         "invalid TOML: line 1, column 3: a character other than ASCII outside a string or comment"},
        {"toml space beyond ASCII after a value", "toml", "a = 1\xE3\x80\x80\n",
         "invalid TOML: line 1, column 6: a character other than ASCII outside a string or comment"},
        {"properties bad escape", "properties", "a=\\uZZZZ\n",
         "invalid Java properties: line 1: malformed \\uXXXX escape"},
        {"hcl syntax", "hcl", "VRX {\n  PORT = \n}\n",
         "invalid HCL: line 2, column 10: expected a value, found the end of the line"},
        {"hcl deep nesting", "hcl", "a = " + deepBrackets,
         "invalid HCL: line 1, column 68: nested deeper than 64 levels"},
        {"dotenv line without equals", "env", "A=1\nNOPE\n", "invalid dotenv: line 2: expected KEY=value"},
        {"ini unclosed section", "ini", "[VRX]\nPORT=1\n[BAD\n",
         "invalid INI: line 3: expected [section], name = value or a comment"},
        {"ini line without equals", "ini", "[VRX]\njust words\n", "invalid INI: line 2: "},
        {"nul byte", "yaml", "a: 1\nb: \0x"s, "invalid YAML: line 2, column 4: NUL byte; this is not a text file"},
        {"binary garbage", "toml",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0"s,
         "invalid TOML: line 1, column 8: NUL byte"},
        {"invalid utf-8", "json", "{\"a\": \"\xC3\x28\"}", "invalid JSON: line 1, column 8: not valid UTF-8 text"},
        {"invalid utf-8 in ini", "ini", "[s]\na=\xFF\n", "invalid INI: line 2, column 3: not valid UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(errorText(ParseConfigText(c.input, c.extension)).find(c.want), std::string::npos)
            << errorText(ParseConfigText(c.input, c.extension));
    }
}

// One level of nesting is the document itself, so a value may sit inside 63 more containers.
TEST(ConfigFile, NestingLimitIsTheSameForEveryTypedFormat) {
    struct Case {
        std::string extension;
        std::string prefix;
    };
    const Case cases[] = {{"json", "{\"a\":"}, {"yaml", "a: "}, {"toml", "a = "}, {"hcl", "a = "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string suffix = c.extension == "json" ? "}" : "";
        Result<json> deepest =
            ParseConfigText(c.prefix + std::string(63, '[') + std::string(63, ']') + suffix, c.extension);
        EXPECT_TRUE(deepest.has_value()) << deepest.error().Text();
        Result<json> tooDeep =
            ParseConfigText(c.prefix + std::string(64, '[') + std::string(64, ']') + suffix, c.extension);
        EXPECT_NE(errorText(tooDeep).find("nested deeper than 64 levels"), std::string::npos) << errorText(tooDeep);
    }
}

TEST(ConfigFile, YamlScalarsTakeTheirKindOnlyWhenPlain) {
    struct Case {
        std::string name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"integer", "8082", "8082"},
        {"negative integer", "-12", "-12"},
        {"quoted integer", "\"8082\"", "\"8082\""},
        {"single-quoted boolean", "'true'", "\"true\""},
        {"tagged as text", "!!str 12", "\"12\""},
        // Turning these into numbers would lose the leading zeros of what the user wrote.
        {"leading zeros", "007", "\"007\""},
        {"hexadecimal", "0x10", "16"},
        {"octal", "0o17", "15"},
        {"float", "6.7", "6.7"},
        {"exponent", "1e3", "1000.0"},
        {"fraction without whole part", ".5", "0.5"},
        {"version text", "6.7.1", "\"6.7.1\""},
        {"too large for 64 bits", "99999999999999999999", "\"99999999999999999999\""},
        {"infinity stays text", ".inf", "\".inf\""},
        {"true", "true", "true"},
        {"True", "True", "true"},
        {"FALSE", "FALSE", "false"},
        {"yes is text", "yes", "\"yes\""},
        {"on is text", "on", "\"on\""},
        {"tilde", "~", "null"},
        {"nothing", "", "null"},
        {"block text", "|\n  x\n  y\n", "\"x\\ny\\n\""},
        {"list", "[1, a, \"2\"]", "[1, \"a\", \"2\"]"},
        {"mapping", "{a: 1, B: {c: x}}", R"({"a":1,"B":{"c":"x"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<json> got = ParseConfigText("v: " + c.input + "\n", "yaml");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(got->at("v"), json::parse(c.want));
    }
}

// Found by fuzzing: yaml-cpp turns \_ and \N into single bytes that are not UTF-8.
TEST(ConfigFile, YamlEscapesGiveUtf8) {
    Result<json> got = ParseConfigText("\"k\\_ey\": \"a\\_b\\Nc \\u00e0\\x41\"\n", "yaml");
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->dump(), json::parse("{\"k\\u00a0ey\": \"a\\u00a0b\\u0085c \\u00e0A\"}").dump());
}

TEST(ConfigFile, YamlAliasesCannotExplode) {
    // Each level names the previous one nine times: the last would expand to 9^10 values.
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i <= 10; ++i) {
        const std::string prev = "*a" + std::to_string(i - 1);
        bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
        for (int k = 0; k < 8; ++k) bomb += ", " + prev;
        bomb += "]\n";
    }
    Result<json> got = ParseConfigText(bomb, "yaml");
    EXPECT_NE(errorText(got).find("invalid YAML: the document expands into too many values"), std::string::npos)
        << errorText(got);
    // A reasonable use of an alias still works.
    got = ParseConfigText("base: &b {PORT: 1}\nVRX: *b\n", "yaml");
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->at("VRX"), json::parse(R"({"PORT":1})"));
}

TEST(ConfigFile, TomlValues) {
    const std::string text =
        "date = 1979-05-27\n"
        "time = 07:32:00\n"
        "local = 1979-05-27T07:32:00\n"
        "zoned = 1979-05-27T07:32:00Z\n"
        "offset = 1979-05-27T00:32:00-07:00\n"
        "big = inf\n"
        "small = -inf\n"
        "nothing = nan\n"
        "list = [1, \"a\", [true]]\n"
        "\"quoted.key\" = 1\n"
        "\"\xC3\xA9 key\" = '''v\xC3\xA4lue''' # \xC3\xBC comment\n"
        "[VRX]\n"
        "PORT = 8082\n"
        "[[server]]\n"
        "name = \"a\"\n"
        "[[server]]\n"
        "name = \"b\"\n";
    Result<json> got = ParseConfigText(text, "toml");
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, json::parse(R"({
        "date": "1979-05-27", "time": "07:32:00", "local": "1979-05-27T07:32:00",
        "zoned": "1979-05-27T07:32:00Z", "offset": "1979-05-27T00:32:00-07:00",
        "big": "inf", "small": "-inf", "nothing": "nan",
        "list": [1, "a", [true]], "quoted.key": 1, "\u00e9 key": "v\u00e4lue", "VRX": {"PORT": 8082},
        "server": [{"name": "a"}, {"name": "b"}]})"));
}

TEST(ConfigFile, IniDetails) {
    const std::string longValue(20000, 'k');
    const std::string text =
        "top = dropped\n"
        "; comment\n"
        "# comment\n"
        "[VRX]\n"
        "PORT = 8082 ; inline comment\n"
        "KEY = \"quoted value\"\n"
        "IP: 10.0.0.1\n"
        "PORT = 8083\n"
        "   INDENTED = yes\n"
        "EMPTY =\n"
        "[app]\n"
        "url = 'https://x'\n"
        "both = \"a\" and \"b\"\n"
        "[VRX]\n"
        "API_VERSION = 6.7\n"
        "[cert]\n"
        "PFX = " +
        longValue + "\n";
    Result<json> got = ParseConfigText(text, "ini");
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, json({{"VRX",
                           {{"PORT", "8083"},
                            {"KEY", "quoted value"},
                            {"IP", "10.0.0.1"},
                            {"INDENTED", "yes"},
                            {"EMPTY", ""},
                            {"API_VERSION", "6.7"}}},
                          {"app", {{"url", "https://x"}, {"both", "\"a\" and \"b\""}}},
                          {"cert", {{"PFX", longValue}}}}));
}

TEST(ConfigFile, PropertiesInLatin1AreRead) {
    // Java writes properties files in ISO-8859-1, where 0xE9 is a lone byte for "é".
    Result<json> got = ParseConfigText("a=caf\xE9\n", "properties");
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->at("a"), "caf\xC3\xA9");
}

TEST(ConfigFile, ReadsFiles) {
    testing::TempDir dir;
    const auto yaml = dir.Write("deployment.yaml", "VRX:\n  PORT: 8082\n");
    Result<json> got = ReadConfigFile(yaml);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, json::parse(R"({"VRX":{"PORT":8082}})"));

    // A name that is all extension, as dotenv files usually are.
    got = ReadConfigFile(dir.Write(".env", "A=1\n"));
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, json::parse(R"({"A":"1"})"));

    ASSERT_EQ(::mkfifo((dir.Path() / "fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir.Path() / "dir.json").c_str(), 0700), 0);

    struct Case {
        std::string name;
        std::filesystem::path path;
        std::string want;
    };
    const Case cases[] = {
        {"missing file", dir.Path() / "missing.json", "cannot read: No such file or directory"},
        {"unknown extension", dir.Write("deployment.conf", "a=1"), "unsupported configuration file extension \"conf\""},
        {"no extension", dir.Write("deployment", "a=1"), "no file extension to tell the configuration format"},
        {"directory", dir.Path() / "dir.json", "is a directory, not a configuration file"},
        // Opening a FIFO would wait for a writer forever.
        {"fifo", dir.Path() / "fifo.json", "not a regular file"},
        {"bad content", dir.Write("bad.json", "{"), "invalid JSON: line 1, column 2: syntax error"},
        {"too large", dir.Write("big.env", std::string((16u << 20) + 1, '#')),
         "larger than 16 MiB, too large for a configuration file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(errorText(ReadConfigFile(c.path)).find(c.want), std::string::npos)
            << errorText(ReadConfigFile(c.path));
    }
}

// Another process keeps swapping a FIFO and a regular file at the path: every read either gets
// the file's whole settings or refuses the FIFO, never reads the FIFO as an empty file, never blocks.
TEST(ConfigFile, FifoSwappedInBetweenTheCheckAndTheOpenIsRefused) {
    testing::TempDir dir;
    const auto path = dir.Path() / "deployment.env";
    const auto fifo = dir.Path() / "fifo.tmp";
    const auto regular = dir.Path() / "regular.tmp";
    std::ofstream(path) << "A=1\n";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::mkfifo(fifo.c_str(), 0600) != 0 || ::rename(fifo.c_str(), path.c_str()) != 0) break;
            std::ofstream(regular) << "A=1\n";
            if (::rename(regular.c_str(), path.c_str()) != 0) break;
        }
    });
    int settings = 0;
    int refused = 0;
    int wrong = 0;
    std::string firstWrong;
    for (int i = 0; i < 200000 && wrong == 0; ++i) {
        Result<json> got = ReadConfigFile(path);
        if (got && *got == json::parse(R"({"A":"1"})")) {
            ++settings;
        } else if (!got && got.error().Text() == "not a regular file") {
            ++refused;
        } else {
            ++wrong;
            firstWrong = errorText(got);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(wrong, 0) << firstWrong;
    // Both sides of the swap were met, or the test proved nothing.
    EXPECT_GT(settings, 0);
    EXPECT_GT(refused, 0);
}

// Files of a few megabytes (a long certificate, many keys) are read whole in every format.
TEST(ConfigFile, ReadsLargeFiles) {
    testing::TempDir dir;
    const std::string blob(3u << 20, 'Q');
    struct Case {
        std::string file;
        std::string content;
        std::string section;
    };
    const Case cases[] = {
        {"big.json", "{\"V\": {\"PFX\": \"" + blob + "\"}}", "V"},
        {"big.toml", "[V]\nPFX = \"" + blob + "\"\n", "V"},
        {"big.yaml", "V:\n  PFX: " + blob + "\n", "V"},
        {"big.hcl", "V {\n PFX = \"" + blob + "\"\n}\n", "V"},
        {"big.ini", "[V]\nPFX = " + blob + "\n", "V"},
        {"big.properties", "V.PFX=" + blob + "\n", ""},
        {"big.env", "V.PFX=" + blob + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result<json> got = ReadConfigFile(dir.Write(c.file, c.content));
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        const json& pfx = c.section.empty() ? got->at("V.PFX") : got->at(c.section).at("PFX");
        EXPECT_EQ(pfx.get_ref<const std::string&>().size(), blob.size());
    }
}

}  // namespace
}  // namespace quenda

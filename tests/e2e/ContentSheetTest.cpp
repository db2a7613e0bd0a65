// oc-content-sheet as the test authors use it: one sheet per content set, one-line errors.

#include "E2eSupport.h"

using namespace e2e;

namespace {
// run() gives back only text, so the shell appends the exit status as "rc=N", and stderr is merged
// in to be counted with the rest.
std::string tool(const std::string &args, int *status)
{
    const std::string out = run(std::string("QT_QPA_PLATFORM=offscreen ") + CONTENT_SHEET_BINARY + " " + args
                                + " 2>&1; echo \"rc=$?\"");
    // The last "rc=" is the shell's own, even if the tool printed one. "bad\nrc=2" gives status 2
    // and "bad\n", with the tool's newline kept.
    const auto pos = out.rfind("rc=");
    *status = std::stoi(out.substr(pos + 3));
    return out.substr(0, pos);
}
} // namespace

TEST(ContentSheet, RendersEachSetAtTheSheetSize)
{
    const fs::path dir = makeTempDir();
    for (int set = 0; set <= 3; ++set) {
        const fs::path png = dir / ("set" + std::to_string(set) + ".png");
        int status = -1;
        tool(std::to_string(set) + " '" + png.string() + "'", &status);
        EXPECT_EQ(status, 0) << set;
        EXPECT_EQ(run("identify -format '%w %h' '" + png.string() + "'"), "587 600") << set;
    }
    // Different sets are different stimuli.
    EXPECT_NE(readFile(dir / "set0.png"), readFile(dir / "set3.png"));
}

TEST(ContentSheet, BadArgumentsGiveOneLineAndStatusTwo)
{
    const fs::path dir = makeTempDir();
    std::string png(1, '\'');
    png.append((dir / "x.png").string()).append(1, '\'');
    // "" passes no argument and "0" a valid set without a file name; the others pair a bad set
    // with a good path, "4" being one past the last set.
    for (const char *first : { "", "4", "-1", "a", "1.5", "0" }) {
        std::string args(first);
        if (!args.empty() && args != "0")
            args.append(" ").append(png);
        int status = -1;
        const std::string out = tool(args, &status);
        EXPECT_EQ(status, 2) << "args: " << args;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "args: " << args << "\n" << out;
    }
    // A refused call must not leave a file behind either.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST(ContentSheet, HelpAndVersionSayWhatTheToolIsAndExitZero)
{
    int status = -1;
    const std::string help = tool("--help", &status);
    EXPECT_EQ(status, 0) << help;
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(help.rfind("Usage: oc-content-sheet SET OUT.png\n", 0), 0u) << help;
    const std::string version = tool("--version", &status);
    EXPECT_EQ(status, 0) << version;
    EXPECT_EQ(version, "oc-content-sheet " ZORD_OC_VERSION "\n");
}

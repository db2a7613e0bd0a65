#include "app/Options.h"

#include <QFile>

ParsedOptions parseOptions(int argc, const char *const *argv)
{
    ParsedOptions parsed;
    Options &o = parsed.options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QString name = arg;
        std::optional<QString> value;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            name = arg.left(arg.indexOf(QLatin1Char('=')));
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
        }
        auto needValue = [&]() -> std::optional<QString> {
            if (value)
                return value;
            if (i + 1 < argc)
                return QFile::decodeName(argv[++i]);
            parsed.error = QStringLiteral("option %1 needs a value").arg(name);
            return std::nullopt;
        };
        auto takesNoValue = [&]() {
            if (value)
                parsed.error = QStringLiteral("option %1 takes no value").arg(name);
            return !value;
        };

        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (!takesNoValue())
                return parsed;
            o.help = true;
        } else if (name == QLatin1String("--version")) {
            if (!takesNoValue())
                return parsed;
            o.version = true;
        } else if (name == QLatin1String("--record")) {
            const std::optional<QString> path = needValue();
            if (!path)
                return parsed;
            if (path->isEmpty()) {
                parsed.error = QStringLiteral("option --record needs a file name, not an empty text");
                return parsed;
            }
            o.recordPath = *path;
        } else if (name == QLatin1String("--sessions")) {
            const std::optional<QString> path = needValue();
            if (!path)
                return parsed;
            if (path->isEmpty()) {
                parsed.error
                    = QStringLiteral("option --sessions needs a file name or none, not an empty text");
                return parsed;
            }
            o.sessionsPath = *path == QLatin1String("none") ? QString() : *path;
        } else if (name == QLatin1String("--encoding")) {
            const std::optional<QString> enc = needValue();
            if (!enc)
                return parsed;
            if (enc->compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
                o.encoding = platform::RecordEncoding::Utf8;
            else if (enc->compare(QLatin1String("cp1251"), Qt::CaseInsensitive) == 0)
                o.encoding = platform::RecordEncoding::Cp1251;
            else {
                parsed.error = QStringLiteral("unknown encoding \"%1\" (use utf-8 or cp1251)").arg(*enc);
                return parsed;
            }
        } else if (arg.startsWith(QLatin1Char('-'))) {
            parsed.error = QStringLiteral("unknown option %1").arg(name);
            return parsed;
        } else {
            parsed.error = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return parsed;
        }
    }
    return parsed;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: zord-oc [--record PATH] [--encoding utf-8|cp1251] [--sessions PATH|none]\n"
        "       zord-oc --help | --version\n"
        "\n"
        "Runs the operative-counting test. Every line of the results record is written to standard\n"
        "output (UTF-8) and appended to the record file the moment it is made.\n"
        "\n"
        "  --record PATH      append the record to PATH (created with mode 0600 when missing).\n"
        "                     Without it, each run writes a new file\n"
        "                     $XDG_DATA_HOME/zord-oc/records/oc-YYYYMMDD-HHMMSS.txt\n"
        "                     (~/.local/share/zord-oc/records/ when XDG_DATA_HOME is not set).\n"
        "  --encoding ENC     the record file's encoding: utf-8 (the default) or cp1251.\n"
        "                     Characters cp1251 has no form for are written as \"?\".\n"
        "  --sessions PATH    at the test end, append the session's row to the sessions table PATH\n"
        "                     (CSV) instead of sessions.csv in the default records folder;\n"
        "                     --sessions none writes no row (./none names a file called none).\n"
        "  --help             show this text and exit.\n"
        "  --version          show the version and exit.\n");
}

QString versionText()
{
    return QStringLiteral("zord-oc " ZORD_OC_VERSION "\n");
}

/*
 * Turns the command line into an options record, and supplies the texts for help and version.
 * Arguments are read once from left to right, and the first one that cannot be accepted ends the
 * reading with a message in the result's error. An option that was not given stays unset, which
 * differs from one given as "none", stored as an empty value. Paths stay raw bytes throughout,
 * while names and messages are decoded to text.
 */
#include "app/Options.h"

// Look at the error before using the options: on failure the record still holds whatever was
// accepted before the bad argument. With no arguments after the program name, it returns the
// defaults.
ParsedOptions parseOptions(int argc, const char *const *argv)
{
    ParsedOptions parsed;
    Options &o = parsed.options;
    // Starts at 1 to pass over the program name. The index also moves inside needValue, which
    // takes the following argument as a value, so that argument is not read again as an option.
    for (int i = 1; i < argc; ++i) {
        // Bytes: a path must reach the file system exactly as it was given.
        const QByteArray arg(argv[i]);
        QByteArray nameBytes = arg;
        std::optional<QByteArray> value;
        // The split is at the first "=", so "--record=a=b" gives the name "--record" and the value
        // "a=b". "--record=" gives a value that is present but empty. Short forms are not split,
        // so "-h=1" ends as an unknown option.
        if (arg.startsWith("--") && arg.contains('=')) {
            nameBytes = arg.left(arg.indexOf('='));
            value = arg.mid(arg.indexOf('=') + 1);
        }
        // The decoded name serves the messages; the comparisons below use the bytes.
        const QString name = QString::fromLocal8Bit(nameBytes);
        // A separate value that looks like an option is taken for a forgotten value, not for a name.
        auto needValue = [&]() -> std::optional<QByteArray> {
            // An attached value is taken as it is, even when it begins with "-"; this is how a
            // file called "-x" can be named.
            if (value)
                return value;
            // The increment consumes the next argument. "--record -x" fails here, and so does a
            // lone "-", but an empty argument passes and is left to the caller to judge.
            if (i + 1 < argc && !QByteArray(argv[i + 1]).startsWith('-'))
                return QByteArray(argv[++i]);
            parsed.error = QStringLiteral("option %1 needs a value").arg(name);
            return std::nullopt;
        };
        // The value of an option that may be given once.
        auto onlyValue = [&](bool givenBefore) -> std::optional<QByteArray> {
            // A repeat is refused before its value is looked at, so the message is about the
            // repetition even when the value is missing too.
            if (!givenBefore)
                return needValue();
            parsed.error = QStringLiteral("option %1 is given twice").arg(name);
            return std::nullopt;
        };
        auto takesNoValue = [&]() {
            // Presence counts, not content: "--help=" is refused just as "--help=yes" is.
            if (value)
                parsed.error = QStringLiteral("option %1 takes no value").arg(name);
            return !value;
        };

        if (nameBytes == "--help" || nameBytes == "-h") {
            if (!takesNoValue())
                return parsed;
            // Reading goes on after this flag, so "--help --bad" still ends in an error. Repeating
            // the flag changes nothing.
            o.help = true;
        } else if (nameBytes == "--version") {
            if (!takesNoValue())
                return parsed;
            o.version = true;
        } else if (nameBytes == "--latin-name") {
            if (!takesNoValue())
                return parsed;
            o.latinName = true;
        } else if (nameBytes == "--record") {
            const std::optional<QByteArray> path = onlyValue(o.recordPath.has_value());
            if (!path)
                return parsed;
            // Both "--record=" and a separate empty argument arrive here as a present but empty
            // value.
            if (path->isEmpty()) {
                parsed.error = QStringLiteral("option --record needs a file name, not an empty text");
                return parsed;
            }
            o.recordPath = *path;
        } else if (nameBytes == "--sessions") {
            const std::optional<QByteArray> path = onlyValue(o.sessionsPath.has_value());
            if (!path)
                return parsed;
            if (path->isEmpty()) {
                parsed.error
                    = QStringLiteral("option --sessions needs a file name or none, not an empty text");
                return parsed;
            }
            // Three states result: unset when the option is absent, empty for "none", otherwise
            // the path. The match is exact, so "./none" and "NONE" remain file names.
            o.sessionsPath = *path == "none" ? QByteArray() : *path;
            // Set for a path and for "none" alike, because this option replaces the lab's shared
            // table as well as the default one.
            o.lab.sharedSessions = QByteArray();
        } else if (nameBytes == "--shared-records") {
            const std::optional<QByteArray> path = onlyValue(o.lab.sharedRecords.has_value());
            if (!path)
                return parsed;
            // "none" skips the folder check, as there is no folder to examine. An empty problem
            // text means the folder is acceptable.
            const QString problem = *path == "none" ? QString() : settings::sharedFolderProblem(*path);
            if (!problem.isEmpty()) {
                parsed.error = QStringLiteral("option --shared-records: %1").arg(problem);
                return parsed;
            }
            // The empty value still counts as given, so a second --shared-records after "none" is
            // refused as a repeat.
            o.lab.sharedRecords = *path == "none" ? QByteArray() : *path;
        } else if (nameBytes == "--station" || nameBytes == "--lab-group") {
            const bool station = nameBytes == "--station";
            // The reference picks the field once, so both options share the steps below while each
            // keeps its own check for repetition: one --station and one --lab-group may stand
            // together.
            std::optional<QString> &given = station ? o.lab.station : o.lab.labGroup;
            const std::optional<QByteArray> text = onlyValue(given.has_value());
            if (!text)
                return parsed;
            // This text hides the outer value of the same name, which onlyValue has already read
            // by now.
            const QString value = QString::fromLocal8Bit(*text);
            const QString problem
                = station ? settings::stationProblem(value) : settings::labGroupProblem(value);
            if (!problem.isEmpty()) {
                parsed.error = QStringLiteral("option %1: %2").arg(name, problem);
                return parsed;
            }
            given = value;
        } else if (nameBytes == "--content-set") {
            const std::optional<QByteArray> set = onlyValue(o.contentSet.has_value());
            if (!set)
                return parsed;
            // The size is tested first, so the character is read only when there is exactly one.
            // "12", "4" and an empty value all fail.
            if (set->size() != 1 || set->at(0) < '0' || set->at(0) > '3') {
                parsed.error
                    = QStringLiteral("option --content-set needs a content set from 0 to 3, not \"%1\"")
                          .arg(QString::fromLocal8Bit(*set));
                return parsed;
            }
            // Digit characters are consecutive, so '3' - '0' gives 3.
            o.contentSet = static_cast<std::uint8_t>(set->at(0) - '0');
        } else if (nameBytes == "--encoding") {
            // Uses needValue directly, so this option may be repeated and the last one counts:
            // utf-8 followed by cp1251 leaves Cp1251.
            const std::optional<QByteArray> enc = needValue();
            if (!enc)
                return parsed;
            // Case is ignored here, so "UTF-8" is accepted too.
            if (enc->compare("utf-8", Qt::CaseInsensitive) == 0)
                o.encoding = platform::RecordEncoding::Utf8;
            else if (enc->compare("cp1251", Qt::CaseInsensitive) == 0)
                o.encoding = platform::RecordEncoding::Cp1251;
            else {
                parsed.error = QStringLiteral("unknown encoding \"%1\" (use utf-8 or cp1251)")
                                   .arg(QString::fromLocal8Bit(*enc));
                return parsed;
            }
        } else if (arg.startsWith('-')) {
            // Must come after the known names, since they begin with "-" as well. For "--foo=1"
            // the message shows only "--foo".
            parsed.error = QStringLiteral("unknown option %1").arg(name);
            return parsed;
        } else {
            // There are no positional arguments; an empty argument that no option took as its
            // value also ends here.
            parsed.error = QStringLiteral("unexpected argument \"%1\"").arg(QString::fromLocal8Bit(arg));
            return parsed;
        }
    }
    // Reached only when every argument was accepted, since each branch that sets an error returns
    // at once.
    return parsed;
}

QString usageText()
{
    // One literal joined from adjacent pieces, each carrying its own line break. The option names,
    // the range 0 to 3 and the encodings repeat what parseOptions accepts, so a change there needs
    // one here.
    return QStringLiteral(
        "Usage: zord-oc [--record PATH] [--encoding utf-8|cp1251] [--sessions PATH|none]\n"
        "               [--content-set 0|1|2|3] [--latin-name] [--shared-records DIR|none]\n"
        "               [--station NAME] [--lab-group GROUP]\n"
        "       zord-oc --help | --version\n"
        "\n"
        "Runs the operative-counting test. Every line of the results record is appended to the record\n"
        "file the moment it is made, and then written to standard output (UTF-8).\n"
        "\n"
        "  --record PATH      append the record to PATH, a regular file (created with mode 0600 when\n"
        "                     missing; a symbolic link there is refused, not followed). A PATH that\n"
        "                     begins with \"-\" is given as --record=PATH.\n"
        "                     Without it, each run writes a new file\n"
        "                     $XDG_DATA_HOME/zord-oc/records/oc-YYYYMMDD-HHMMSS.txt\n"
        "                     (~/.local/share/zord-oc/records/ when XDG_DATA_HOME is not set).\n"
        "  --encoding ENC     the record file's encoding: utf-8 (the default) or cp1251.\n"
        "                     Characters cp1251 has no form for are written as \"?\".\n"
        "  --sessions PATH    at the test end, append the session's row to the sessions table PATH\n"
        "                     (CSV) alone, instead of sessions.csv in the default records folder and\n"
        "                     the lab's shared table; --sessions none writes no row (./none names a\n"
        "                     file called none).\n"
        "  --content-set N    give the test on content set N (0 to 3) whatever the variant. Without\n"
        "                     it, variant A gives set 1, B set 2 and C set 3; set 0 is the worked\n"
        "                     example's (the test as first designed, for comparison with results\n"
        "                     gathered that way).\n"
        "  --latin-name       the subject's name is written in Latin letters: registration leaves\n"
        "                     the keyboard layout alone, and the name box takes the keys as it types\n"
        "                     them. Without it, the name box types the Russian layout's letters by\n"
        "                     key position wherever the desktop's layout is not Russian.\n"
        "  --shared-records DIR\n"
        "                     the lab's shared records folder, over the settings' shared_records;\n"
        "                     none: no shared folder.\n"
        "  --station NAME     this computer's name in the lab, over the settings' station.\n"
        "  --lab-group GROUP  the group whose shared folders they are, over the settings' lab_group.\n"
        "  --help             show this text and exit.\n"
        "  --version          show the version and exit.\n"
        "\n"
        "Settings: /etc/zord-oc/zord-oc.conf for the lab, then $XDG_CONFIG_HOME/zord-oc/zord-oc.conf\n"
        "(~/.config/zord-oc/zord-oc.conf) for the user; the options above go over both. See\n"
        "zord-oc.conf(5).\n"
        "\n"
        "Exit status: 0; 1 when the record file missed lines (the whole record is then written to\n"
        "another file, and a message says where); 2 when the program cannot start.\n");
}

QString versionText()
{
    // ZORD_OC_VERSION has to be a string literal, because it is joined to its neighbours at
    // compile time. The line break is included, so the text can be written out as it is.
    return QStringLiteral("zord-oc " ZORD_OC_VERSION "\n");
}

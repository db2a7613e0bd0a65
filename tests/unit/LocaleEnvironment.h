#pragma once
// A test fixture that sets the locale variables for one test and puts the old values back, with
// glibc locales compiled for the tests where the system has only C.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LocaleEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : names) {
            const char *value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

    // Compiles glibc locale sources into a private folder; empty when the system cannot.
    static QString compiledLocales()
    {
        static std::unique_ptr<QTemporaryDir> dir;
        static bool tried = false;
        if (!tried) {
            tried = true;
            dir = std::make_unique<QTemporaryDir>();
            for (const char *name : { "ru_RU", "en_US" }) {
                QProcess localedef;
                localedef.start(QStringLiteral("localedef"),
                                { QStringLiteral("-i"), QString::fromLatin1(name), QStringLiteral("-f"),
                                  QStringLiteral("UTF-8"),
                                  dir->filePath(QString::fromLatin1(name) + ".UTF-8") });
                if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
                    dir.reset();
                if (!dir)
                    break;
            }
        }
        return dir ? dir->path() : QString();
    }

    static constexpr const char *names[]
        = { "LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_CTYPE", "LANG", "LOCPATH" };
    std::vector<std::pair<const char *, std::optional<std::string>>> saved;
};

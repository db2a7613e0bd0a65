#pragma once
// A test fixture that sets the locale variables for one test and puts the old values back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale.h>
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

    // Whether the system has the locale compiled (scripts/deps --test generates the two it needs).
    static bool installed(const char *name)
    {
        const locale_t l = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
        if (l)
            ::freelocale(l);
        return l != locale_t(nullptr);
    }

    static constexpr const char *names[]
        = { "LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_CTYPE", "LANG", "LOCPATH" };
    std::vector<std::pair<const char *, std::optional<std::string>>> saved;
};

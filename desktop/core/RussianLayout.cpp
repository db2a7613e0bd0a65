#include "desktop/core/RussianLayout.h"

#include "desktop/core/XkbKeyName.h"

namespace platform {

namespace {

struct KeyCharacters
{
    const char *name;
    char16_t level1;
    char16_t level2; // with Shift
};

// Debian's xkb symbols "ru", its basic layout: the letter rows, "ё" left of the digits, and the point
// where the US layout has "/".
constexpr KeyCharacters RussianKeys[] = {
    { "TLDE", u'ё', u'Ё' }, { "AD01", u'й', u'Й' }, { "AD02", u'ц', u'Ц' }, { "AD03", u'у', u'У' },
    { "AD04", u'к', u'К' }, { "AD05", u'е', u'Е' }, { "AD06", u'н', u'Н' }, { "AD07", u'г', u'Г' },
    { "AD08", u'ш', u'Ш' }, { "AD09", u'щ', u'Щ' }, { "AD10", u'з', u'З' }, { "AD11", u'х', u'Х' },
    { "AD12", u'ъ', u'Ъ' }, { "AC01", u'ф', u'Ф' }, { "AC02", u'ы', u'Ы' }, { "AC03", u'в', u'В' },
    { "AC04", u'а', u'А' }, { "AC05", u'п', u'П' }, { "AC06", u'р', u'Р' }, { "AC07", u'о', u'О' },
    { "AC08", u'л', u'Л' }, { "AC09", u'д', u'Д' }, { "AC10", u'ж', u'Ж' }, { "AC11", u'э', u'Э' },
    { "AB01", u'я', u'Я' }, { "AB02", u'ч', u'Ч' }, { "AB03", u'с', u'С' }, { "AB04", u'м', u'М' },
    { "AB05", u'и', u'И' }, { "AB06", u'т', u'Т' }, { "AB07", u'ь', u'Ь' }, { "AB08", u'б', u'Б' },
    { "AB09", u'ю', u'Ю' }, { "AB10", u'.', u',' },
};

} // namespace

std::optional<QChar> russianLayoutCharacter(QByteArrayView keyName, bool shift, bool capsLock)
{
    const QByteArrayView bare = bareXkbKeyName(keyName);
    for (const KeyCharacters &key : RussianKeys) {
        if (bare != QByteArrayView(key.name))
            continue;
        // Caps Lock turns the letters only, and Shift with it gives them small again, as in the layout.
        const bool second = QChar(key.level1).isLetter() ? shift != capsLock : shift;
        return QChar(second ? key.level2 : key.level1);
    }
    return std::nullopt;
}

} // namespace platform

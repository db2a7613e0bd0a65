#pragma once
// The letters the subject's name is entered in at registration.

enum class NameLetters {
    // The name box's purpose, a Russian surname and initials: where the desktop's layout is not
    // Russian, the box types the Russian layout's letters by key position.
    Russian,
    // A Latin name, as the psychologist chose at the start (--latin-name): the box takes the keys as
    // the desktop's layout types them, and registration leaves the layout alone.
    Latin,
};

// The layout registration activates for the name (as LoadKeyboardLayoutA names it); none for a Latin
// name.
inline const char *registrationLayoutId(NameLetters letters)
{
    return letters == NameLetters::Russian ? "00000419" : nullptr;
}

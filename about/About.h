#pragma once
// The About box: product line, method title and version; its OK is the door to registration.

#include <QDialog>

class TForm1;

class TAboutBox final : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(TForm1 *form);

    // Hides the box and leads into registration.
    void OKButtonClick();

private:
    TForm1 *m_form;
};

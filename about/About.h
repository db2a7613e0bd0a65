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

    // Showing puts the box in the centre of the screen.
    void setVisible(bool visible) override;

protected:
    // Esc does nothing here; Enter clicks OK.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The controls are made when the box is first shown, so that the start does not wait for them.
    void buildContent();
    void centreOnScreen();

    TForm1 *m_form;
    bool m_built = false;
    // Shown before its frame was known: centred again once the window manager has framed it.
    bool m_centreWhenFramed = false;
};

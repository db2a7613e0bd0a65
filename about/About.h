#pragma once
// The About box: product line, method title and version; its OK is the door to registration, which
// the main form opens on `okPressed`.

#include <QDialog>

class TAboutBox final : public QDialog
{
    Q_OBJECT
public:
    // A box of its own window, kept above `owner` while shown.
    explicit TAboutBox(QWidget *owner);

    // Hides the box and tells whoever leads into registration.
    void OKButtonClick();

    // Showing puts the box in the centre of the screen.
    void setVisible(bool visible) override;

    // The contact line for a program in `programFolder`: the installed README beside it, else the
    // sources'.
    static QString contactText(const QString &programFolder);

Q_SIGNALS:
    void okPressed();

protected:
    // Esc does nothing here; Enter clicks OK.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The controls are made when the box is first shown, so that the start does not wait for them.
    void buildContent();
    void centreOnScreen();

    QWidget *m_owner;
    bool m_built = false;
    // Shown before its frame was known: centred again once the window manager has framed it.
    bool m_centreWhenFramed = false;
};

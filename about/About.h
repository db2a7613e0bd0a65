#pragma once
// The About box: product line, method title and version; its OK is the door to registration, which
// the main form opens on `okPressed`.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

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
    // The window manager's frame around the box; none while it has not framed it.
    QMargins frame() const;
    void centreOnScreen();
    void centreIfFramed();

    QWidget *m_owner;
    bool m_built = false;
    // Shown before its frame was known: looked for, at every painting and on this timer, until the
    // window manager has framed the box, which is then centred again.
    QTimer m_frameWatch;
    QElapsedTimer m_shownFor;
};

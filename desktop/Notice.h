#pragma once
// Boxes for the psychologist that come up after the test end, while the subject may still be at the
// keys: a stray Enter, Space or Esc must not close one unread. Only a click on its button does.

#include <QMessageBox>

namespace platform {

void closeOnlyByClick(QMessageBox *box);

// Such a box, opened without waiting for it and named `name` (tests find it so); gone once closed.
void openNotice(QMessageBox::Icon icon, const QString &text, const QString &name, QWidget *parent);

} // namespace platform

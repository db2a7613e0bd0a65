#pragma once
// Boxes for the psychologist that come up after the test end, while the subject may still be at the
// keys: a stray Enter, Space or Esc must not close one unread. Only a click on its button does.

class QMessageBox;

namespace platform {

void closeOnlyByClick(QMessageBox *box);

} // namespace platform

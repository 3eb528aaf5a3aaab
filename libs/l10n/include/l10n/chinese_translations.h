#pragma once

namespace qlkb::l10n {

// Makes the running program speak Chinese: the program's locale becomes zh_CN (dates, month and day
// names of QLocale()) and Qt's own translations for zh_CN are installed, so standard buttons and dialogs
// read 是/否, 确定/取消, 选择字体. Call once, right after the application object is made; the
// translators live as long as it does. False when Qt's translation files could not be loaded (package
// qt6-translations-l10n missing): the program then shows Qt's English texts, nothing else changes.
bool installChineseTranslations();

} // namespace qlkb::l10n

#pragma once

// Both programs speak Chinese: Qt's own texts (the standard buttons "确定", "取消", "是", "否",
// the colour, font and file dialogs, the context menus of edit fields) are loaded in Chinese from
// Qt's translations, whatever the system's language. Returns whether they were found.
bool installChineseQtTexts();

#include "browser/ToolbarIcons.h"

// Each holds a transparent square the size of the view box, so every icon fills its button the
// same way whatever the extent of its drawing.
namespace orv::toolbarIcons
{
const char* const openBrowser = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="none"/>
<path fill="#000000" fill-rule="evenodd" d="M5 2H14.5L20 7.5V22H5Z M13 3.8V9H18.2Z"/></svg>)";

const char* const save = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="none"/>
<path fill="#000000" fill-rule="evenodd" d="M3 3H17L21 7V21H3Z M6 5.5V10H15V5.5Z M12 12.5A3 3 0 1 0 12 18.5A3 3 0 1 0 12 12.5Z"/></svg>)";

const char* const undo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="none"/>
<path fill="#000000" d="M3 9L9 3V7H13A8 8 0 0 1 21 15V20H17V15A4 4 0 0 0 13 11H9V15Z"/></svg>)";

const char* const redo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="24" height="24" fill="none"/>
<path fill="#000000" d="M21 9L15 3V7H11A8 8 0 0 0 3 15V20H7V15A4 4 0 0 1 11 11H15V15Z"/></svg>)";
} // namespace orv::toolbarIcons

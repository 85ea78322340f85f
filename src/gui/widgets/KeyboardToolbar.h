#pragma once

class QToolBar;

/// Makes every button of `bar` a Tab stop that a keyboard works: Space,
/// Enter and Return press it; the arrow Down, F4 and Alt+Down open its menu
/// (the analyses under 按照日期, the quick ranges under 快速浏览). The button
/// with the focus shows a dotted frame, which flat toolbar buttons otherwise
/// lack. Buttons added to the bar later are covered too.
void MakeToolbarKeyboardReachable(QToolBar *bar);

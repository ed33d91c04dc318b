#pragma once

class QAbstractItemView;

// While no row of the view is selected, Home and the arrow keys select its first visible row.
// The view makes its first row current, without selecting it, when it gets the focus other
// than by a click; from there Down would skip that row, and Home or Up would do nothing.
void startKeysAtFirstRow(QAbstractItemView *view);

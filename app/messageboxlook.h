// The one look of every message box of the program. A box takes the style
// sheets of the window it stands on, and the about box and the update
// window are dark with no text colour of their own: a box there would draw
// the toolkit's black text on their dark ground. Its own sheet, which wins
// over what it takes from its window, gives it the application's colours.
#pragma once

class QMessageBox;

// To be called before the box is shown.
void giveMessageBoxLook(QMessageBox& box);

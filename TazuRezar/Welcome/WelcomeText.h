#pragma once
// Text of the welcome screens, fitted as every fitted text of the booth is (the UI kit's
// fitText: wrapped, shrunk, then cut short with an ellipsis). Texts are laid out in design
// points with hinting off and the painter is scaled afterwards, so a layout wraps, shrinks
// and elides the same way at every output size.

#include "DesignSystem/StudioFittedText.h"

#include <QFont>

// The font as the welcome screens lay it out: design points, hinting off.
QFont welcomeFont(qreal points, bool bold, QFont::Weight boldWeight = QFont::DemiBold);

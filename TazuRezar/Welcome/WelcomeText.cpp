/*
 * Builds welcome screen fonts with hinting off, so glyphs aren't snapped to the pixel grid.
 */
#include "Welcome/WelcomeText.h"

#include "DesignSystem/StudioDesignTheme.h"

QFont welcomeFont(qreal points, bool bold, QFont::Weight boldWeight)
{
    QFont font = StudioFont::system(points, bold ? boldWeight : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

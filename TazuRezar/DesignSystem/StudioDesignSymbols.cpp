/*
 * Turns symbol names into characters of an icon font and draws them. A name is looked up in a hash
 * built over the static table, its code point becomes a one-character string, and that string is
 * drawn in the icon font, either at a given pixel size or as an outline scaled to fill a
 * rectangle. An unknown name ends up as a question mark with a warning, so callers always get
 * something to draw. The font family, the list and the hash are built on first use and kept for
 * the life of the program; the font lookup needs a running GUI application.
 */
#include "DesignSystem/StudioDesignSymbols.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>

namespace StudioSymbols {

namespace {

// symbol name, Material Icons name, code point in MaterialIcons-Regular.ttf
const Entry entries[] = {
    {"align.horizontal.center", "format_align_center", 0xE234},
    {"align.horizontal.left", "format_align_left", 0xE236},
    {"align.horizontal.right", "format_align_right", 0xE237},
    {"arrow.clockwise", "rotate_right", 0xE41A},
    {"arrow.counterclockwise", "rotate_left", 0xE419},
    {"arrow.down.circle.fill", "arrow_circle_down", 0xF181},
    {"arrow.left", "arrow_back", 0xE5C4},
    {"arrow.left.and.right.righttriangle.left.righttriangle.right.fill", "flip", 0xE3E8},
    {"arrow.right", "arrow_forward", 0xE5C8},
    {"arrow.triangle.2.circlepath", "sync", 0xE627},
    {"arrow.up.forward.app", "open_in_new", 0xE89E},
    {"arrow.up.left.and.arrow.down.right", "open_in_full", 0xF1CE},
    {"arrow.up.right", "north_east", 0xF1E1},
    {"arrow.up.right.square", "launch", 0xE895},
    {"arrow.uturn.backward", "undo", 0xE166},
    {"arrow.uturn.forward", "redo", 0xE15A},
    {"calendar", "calendar_today", 0xE935},
    {"camera", "photo_camera", 0xE412},
    {"camera.aperture", "camera", 0xE3AF},
    {"camera.circle", "add_a_photo", 0xE439},
    {"camera.circle.fill", "add_a_photo", 0xE439},
    {"camera.fill", "photo_camera", 0xE412},
    {"camera.rotate", "flip_camera_ios", 0xEA38},
    {"capsule", "crop_16_9", 0xE3C6},
    {"checkmark", "check", 0xE5CA},
    {"checkmark.circle", "check_circle_outline", 0xE92D},
    {"checkmark.circle.fill", "check_circle", 0xE86C},
    {"checkmark.seal.fill", "verified", 0xEF76},
    {"checklist", "checklist", 0xE6B1},
    {"chevron.down", "expand_more", 0xE5CF},
    {"chevron.left", "chevron_left", 0xE5CB},
    {"chevron.right", "chevron_right", 0xE5CC},
    {"chevron.up", "expand_less", 0xE5CE},
    {"chevron.up.chevron.down", "unfold_more", 0xE5D7},
    {"circle", "radio_button_unchecked", 0xE836},
    {"circle.hexagongrid.fill", "grain", 0xE3EA},
    {"delete.left.fill", "backspace", 0xE14A},
    {"dial.high.fill", "speed", 0xE9E4},
    {"doc.on.doc", "content_copy", 0xE14D},
    {"doc.plaintext", "description", 0xE873},
    {"doc.text.fill", "article", 0xEF42},
    {"doc.text.image", "feed", 0xF009},
    {"envelope", "mail_outline", 0xE0E1},
    {"envelope.fill", "email", 0xE0BE},
    {"exclamationmark.circle", "error_outline", 0xE001},
    {"exclamationmark.triangle.fill", "warning", 0xE002},
    {"eye", "visibility", 0xE8F4},
    {"eye.fill", "visibility", 0xE8F4},
    {"eye.slash", "visibility_off", 0xE8F5},
    {"folder", "folder_open", 0xE2C8},
    {"folder.badge.gearshape", "folder_special", 0xE617},
    {"folder.fill", "folder", 0xE2C7},
    {"house", "home", 0xE88A},
    {"infinity", "all_inclusive", 0xEB3D},
    {"info.circle.fill", "info", 0xE88E},
    {"keyboard", "keyboard", 0xE312},
    {"keyboard.chevron.compact.down", "keyboard_hide", 0xE31A},
    {"line.3.horizontal.decrease.circle", "filter_list", 0xE152},
    {"list.bullet.rectangle", "list_alt", 0xE0EE},
    {"list.number", "format_list_numbered", 0xE242},
    {"lock", "lock_outline", 0xE899},
    {"lock.fill", "lock", 0xE897},
    {"lock.open", "lock_open", 0xE898},
    {"lock.shield", "admin_panel_settings", 0xEF3D},
    {"lock.shield.fill", "admin_panel_settings", 0xEF3D},
    {"macwindow", "web_asset", 0xE069},
    {"macwindow.badge.plus", "add_to_queue", 0xE05C},
    {"magnifyingglass", "search", 0xE8B6},
    {"mic.circle.fill", "mic", 0xE029},
    {"mic.fill", "mic", 0xE029},
    {"minus", "remove", 0xE15B},
    {"minus.magnifyingglass", "zoom_out", 0xE900},
    {"paintpalette.fill", "palette", 0xE40A},
    {"pause.fill", "pause", 0xE034},
    {"pencil", "edit", 0xE3C9},
    {"person.crop.circle.fill", "account_circle", 0xE853},
    {"person.crop.circle.fill.badge.checkmark", "how_to_reg", 0xE174},
    {"person.fill", "person", 0xE7FD},
    {"photo", "photo", 0xE410},
    {"photo.on.rectangle", "photo_library", 0xE413},
    {"photo.on.rectangle.angled", "collections", 0xE3B6},
    {"photo.stack", "photo_library", 0xE413},
    {"photo.stack.fill", "collections", 0xE3B6},
    {"play", "play_arrow", 0xE037},
    {"play.circle.fill", "play_circle", 0xE1C4},
    {"play.fill", "play_arrow", 0xE037},
    {"play.rectangle", "slideshow", 0xE41B},
    {"plus", "add", 0xE145},
    {"plus.circle.fill", "add_circle", 0xE147},
    {"plus.magnifyingglass", "zoom_in", 0xE8FF},
    {"plus.square.on.square", "library_add", 0xE02E},
    {"printer", "print", 0xE8AD},
    {"printer.dotmatrix.fill", "local_printshop", 0xE555},
    {"printer.fill", "print", 0xE8AD},
    {"qrcode", "qr_code", 0xEF6B},
    {"qrcode.viewfinder", "qr_code_scanner", 0xF206},
    {"rectangle.3.group", "dashboard", 0xE871},
    {"rectangle.on.rectangle", "filter_none", 0xE3E0},
    {"rectangle.portrait.and.arrow.right", "logout", 0xE9BA},
    {"safari", "explore", 0xE87A},
    {"scissors", "content_cut", 0xE14E},
    {"shuffle", "shuffle", 0xE043},
    {"shuffle.circle.fill", "shuffle_on", 0xE9E1},
    {"slider.horizontal.2.square", "tune", 0xE429},
    {"slider.horizontal.3", "tune", 0xE429},
    {"sparkles", "auto_awesome", 0xE65F},
    {"square.3.layers.3d", "layers", 0xE53B},
    {"square.and.arrow.up", "ios_share", 0xE6B8},
    {"square.dashed", "crop_free", 0xE3C2},
    {"square.fill", "square", 0xEB36},
    {"square.grid.2x2", "grid_view", 0xE9B0},
    {"square.on.square", "filter_none", 0xE3E0},
    {"square.stack.3d.up.fill", "burst_mode", 0xE43C},
    {"stop.fill", "stop", 0xE047},
    {"text.badge.plus", "text_fields", 0xE262},
    {"textformat", "text_format", 0xE165},
    {"timer", "timer", 0xE425},
    {"trash", "delete", 0xE872},
    {"tray.and.arrow.down", "move_to_inbox", 0xE168},
    {"video.fill", "videocam", 0xE04B},
    {"viewfinder", "center_focus_weak", 0xE3B5},
    {"wifi", "wifi", 0xE63E},
    {"wifi.exclamationmark", "wifi_tethering_error", 0xEAD9},
    {"wifi.slash", "wifi_off", 0xE648},
    {"wrench.and.screwdriver", "build", 0xE869},
    {"xmark", "close", 0xE5CD},
    {"xmark.circle.fill", "cancel", 0xE5C9},
    {"xmark.octagon.fill", "report", 0xE160},
    {"questionmark", "help_outline", 0xE8FD},
};

// The family is settled once, on the first call. An installed font wins; otherwise the file is
// loaded, and the name it reports is used, since that is what QFont has to be given. If loading
// fails, the plain name is returned and Qt picks a substitute font, whose glyphs may not be the
// icons.
const QString &materialFamily()
{
    static const QString family = [] {
        const QString name = QStringLiteral("Material Icons");
        if (QFontDatabase::families().contains(name))
            return name;
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        // addApplicationFont returns -1 on failure, and that id has no families to ask for.
        const QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return loaded.isEmpty() ? name : loaded.first();
    }();
    return family;
}

} // namespace

// The list holds copies of the entries in the order of the array. Pointers from find() lead into
// the array itself, so they do not compare equal to addresses of elements here.
const QList<Entry> &table()
{
    static const QList<Entry> list(std::begin(entries), std::end(entries));
    return list;
}

// Matches the whole name, case included, and returns null for an unknown one. The pointer leads
// into the static array and stays valid for the life of the program.
const Entry *find(QStringView symbol)
{
    static const QHash<QString, const Entry *> index = [] {
        QHash<QString, const Entry *> h;
        // Inserting a key again replaces its value, so if a symbol were listed twice the later row
        // would win here, while table() would still show both.
        for (const Entry &e : entries)
            h.insert(QString::fromLatin1(e.symbol), &e);
        return h;
    }();
    const auto it = index.constFind(symbol.toString());
    return it == index.constEnd() ? nullptr : it.value();
}

// Callers need no check of their own for unknown names. The fallback is read without a null test,
// so the "questionmark" row has to stay in the table.
QString glyph(QStringView symbol)
{
    const Entry *e = find(symbol);
    if (!e) {
        // The set remembers names already reported, so a control repainted many times with a wrong
        // name logs it once. The mutex guards the set when symbols are looked up from several
        // threads.
        static QMutex mutex;
        static QSet<QString> reported;
        QMutexLocker lock(&mutex);
        if (!reported.contains(symbol.toString())) {
            reported.insert(symbol.toString());
            qWarning("StudioSymbols: no glyph for the symbol \"%s\"", qPrintable(symbol.toString()));
        }
        e = find(u"questionmark");
    }
    const char32_t cp = e->codepoint;
    // A code point goes in as UCS-4 and comes out as UTF-16. The values in the table lie below
    // 0x10000, so the result is a single QChar: "plus" gives U+E145.
    return QString::fromUcs4(&cp, 1);
}

// The size is in pixels, rounded to a whole number and at least 1, because QFont rejects a pixel
// size of zero or less: 16.8 becomes 17, and 0.3 rounds to 0 and is raised to 1.
QFont font(qreal pixelSize)
{
    QFont f(materialFamily());
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    // Keeps Qt from taking a missing glyph from another font, where the same private-use code
    // point could show an unrelated picture.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

// Symbols are drawn a fifth larger than the text beside them, in whole pixels: 12 gives 14.4, so
// 14, and 14 gives 16.8, so 17. Code that measures a label and code that draws it should both take
// the size from here.
qreal pixelSizeForText(qreal textPoints) { return std::round(textPoints * 1.2); }

// Centres the glyph by its font metrics, so the margins inside the icon's cell count and symbols
// of one size line up. The size does not adapt to `rect`; paintFitted does that. Saving and
// restoring leaves the caller's font and pen as they were.
void paint(QPainter &painter, const QRectF &rect, QStringView symbol, const QColor &color, qreal pixelSize)
{
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(symbol));
    painter.restore();
}

// Works on the outline of the glyph instead of its cell, so the visible shape touches the
// rectangle in at least one direction and keeps its proportions.
void paintFitted(QPainter &painter, const QRectF &rect, QStringView symbol, const QColor &color)
{
    // An empty rectangle, which includes one with a negative side, would give a zero or negative
    // scale.
    if (rect.isEmpty())
        return;
    QPainterPath path;
    // The size of 256 is just a large working size that gives a detailed outline; the scale below
    // cancels it out.
    path.addText(QPointF(0, 0), font(256), glyph(symbol));
    const QRectF bounds = path.boundingRect();
    // A glyph without an outline has empty bounds, and the division below would be by zero.
    if (bounds.isEmpty())
        return;
    // The smaller ratio makes both sides fit: an outline of 192 by 128 in a 24 by 24 rectangle
    // gives min(0.125, 0.1875) = 0.125, so it is drawn 24 by 16.
    const qreal scale = std::min(rect.width() / bounds.width(), rect.height() / bounds.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The transforms act on the path in reverse order: its centre is moved to the origin, it is
    // scaled there, then moved to the middle of `rect`. In another order the scale would also
    // shift the glyph.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace StudioSymbols

#pragma once
// The picture of one session (MediaThumbnail) and the album page's tile of one session.
//
// MediaThumbnail is the UI kit's small session tile with the album's source rule: photo,
// GIF and boomerang sessions show their framed print when they have one, else their output
// (a print that cannot be read shows the mode's symbol: the output is not tried); video and
// guestbook sessions show the first frame of their film under a play mark. The picture is
// decoded off the GUI thread at the pixel size of the box; a picture that cannot be read
// leaves the mode's symbol. Session paths are only ever read as local files.

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioLazyGrid.h"
#include "RezarCore/ModelsSession.h"

#include <QAbstractButton>

#include <atomic>
#include <functional>

class StudioSwitch;

class MediaThumbnail : public MiniSessionThumbnail {
    Q_OBJECT
public:
    static constexpr int padding = 12;

    explicit MediaThumbnail(const SessionRecord &record, QWidget *parent = nullptr);

    // Another record: a new id loads again; the same id keeps the picture.
    void setRecord(const SessionRecord &record);
    const SessionRecord &record() const { return m_record; }

    // The file whose picture the session shows (see above).
    static QString sourcePath(const SessionRecord &record);
    // The picture of `record` at about `pixels` (blocking; what the worker runs).
    static QImage decode(const SessionRecord &record, QSize pixels);

    // Decodes run so far, and those of them that ran on the GUI thread (for tests).
    static int decodeCount() { return s_decodes.load(); }
    static int decodesOnGuiThread() { return s_guiDecodes.load(); }
    // While held, decodes wait before they start (tests look at what shows meanwhile).
    static void holdDecodes(bool held) { s_held.store(held); }

    QSize sizeHint() const override { return {205, 220}; }

protected:
    Decoder decoder() const override;
    void paintEvent(QPaintEvent *) override;

private:
    SessionRecord m_record;
    static std::atomic<int> s_decodes;
    static std::atomic<int> s_guiDecodes;
    static std::atomic<bool> s_held;
};

// The album's tile of one session: the picture (a button that opens the session), then its
// mode, simulation mark, time of day, share and print marks, guest name and, for clips,
// the switch that chooses the clip for merging. The tile paints its panel as tall as its
// own lines; the grid gives every tile the height of the tallest kind.
class AlbumSessionTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureHeight = 220;
    static constexpr int radius = 18;

    // `chosen` tells whether the clip is chosen; `choose` switches it.
    AlbumSessionTile(const SessionRecord &record, std::function<bool(const QUuid &)> chosen,
                     std::function<void(const QUuid &, bool)> choose, QWidget *parent = nullptr);

    void setRecord(const SessionRecord &record);
    const SessionRecord &record() const { return m_record; }
    // Shows the clip switch's state again.
    void refreshChoice();

    MediaThumbnail *thumbnail() const { return m_thumbnail; }
    QAbstractButton *pictureButton() const { return m_picture; }
    StudioSwitch *clipSwitch() const { return m_switch; }   // null for photos, GIFs and boomerangs
    bool showsShareMark() const { return m_record.shareURL.has_value(); }
    bool showsPrintMark() const { return m_record.printJobs >= 1; }

    // The height of the panel of a tile of `record`, and of the tallest tile.
    static int panelHeight(const SessionRecord &record);
    static int tallestHeight();

Q_SIGNALS:
    void opened(const QUuid &id);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();

    SessionRecord m_record;
    std::function<bool(const QUuid &)> m_chosen;
    std::function<void(const QUuid &, bool)> m_choose;
    QAbstractButton *m_picture;
    MediaThumbnail *m_thumbnail;
    StudioSwitch *m_switch = nullptr;
};

// The album's grid: adaptive columns at least 205 points wide, 18 points apart, tiles made
// only for the rows in view.
class AlbumGrid : public StudioLazyGrid {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 205;
    static constexpr int spacing = 18;

    AlbumGrid(std::function<bool(const QUuid &)> chosen, std::function<void(const QUuid &, bool)> choose,
              QWidget *parent = nullptr);

    void setRecords(QList<SessionRecord> records);
    const QList<SessionRecord> &records() const { return m_records; }
    AlbumSessionTile *tile(const QUuid &id) const;
    QList<AlbumSessionTile *> tiles() const;
    // Shows every tile's clip switch again.
    void refreshChoices();

Q_SIGNALS:
    void opened(const QUuid &id);

protected:
    QWidget *createTile(int index) override;
    void refreshTile(QWidget *tile, int index) override;

private:
    QList<SessionRecord> m_records;
    std::function<bool(const QUuid &)> m_chosen;
    std::function<void(const QUuid &, bool)> m_choose;
};

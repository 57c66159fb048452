#pragma once
// The editing kit of the canvas editors (the frame editor's layers, the welcome editor's
// elements): the history of whole-document snapshots, the one commit through which every
// change is stored, the live copy a gesture works on, the selection, and the items as they
// were when the running move or resize began. It holds no widgets and sends no signals: the
// editor that owns it tells its views what changed.
//
// What differs between the editors is given to it rather than written twice: how many
// snapshots are kept and whether undo keeps what it replaced for a redo (Rules), where the
// document is stored (the Binding: the host's data, or the editor's own draft), and how a
// document holds its items (Traits). Which operation takes a snapshot, and whether a gesture
// works on the live copy or on the stored document, stays each editor's own rule.
//
// Traits give `Document`, `Item` and `items(document)`, the document's items in drawing
// order (for a const and a mutable document). An Item has a QUuid `id` and a bool `locked`.
//
// GUI thread only, as the bindings it writes through.

#include "RezarCore/Binding.h"

#include <QList>
#include <QUuid>

#include <optional>

template<class Traits>
class CanvasEditing {
public:
    using Document = typename Traits::Document;
    using Item = typename Traits::Item;

    struct Rules {
        int historyLimit = 0;   // snapshots kept for undo; beyond it the oldest goes
        bool redo = false;      // undo keeps the document it replaced, for a redo
    };
    // What a commit records: nothing, one snapshot, or one snapshot only when the document
    // differs from the stored one (an equal document is then neither stored nor recorded).
    enum class Snapshot { none, always, whenChanged };
    enum class Gesture { move, resize };

    CanvasEditing(Rules rules, Binding<Document> document) : m_rules(rules), m_document(std::move(document)) {}

    // ---- the document
    // As stored, and as shown: the live copy while a gesture runs on it, else as stored.
    Document bound() const { return m_document.get(); }
    Document shown() const { return m_live ? *m_live : bound(); }
    const std::optional<Document> &live() const { return m_live; }

    static std::optional<qsizetype> indexOf(const Document &document, const QUuid &id)
    {
        const auto &items = Traits::items(document);
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].id == id)
                return i;
        return std::nullopt;
    }
    // The shown item with this id.
    std::optional<Item> find(const QUuid &id) const
    {
        const Document document = shown();
        if (const auto i = indexOf(document, id))
            return Traits::items(document)[*i];
        return std::nullopt;
    }

    // ---- the selection
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    // True when the selection changed.
    bool select(std::optional<QUuid> id)
    {
        if (m_selectedID == id)
            return false;
        m_selectedID = id;
        return true;
    }
    // The selected item of the shown document; none when nothing or a vanished item is selected.
    std::optional<Item> selected() const { return m_selectedID ? find(*m_selectedID) : std::nullopt; }
    // Clears the selection of an item the shown document no longer has; true when it did.
    bool repairSelection()
    {
        if (!m_selectedID || find(*m_selectedID))
            return false;
        m_selectedID.reset();
        return true;
    }

    // ---- the history
    const QList<Document> &undoStack() const { return m_undo; }
    const QList<Document> &redoStack() const { return m_redo; }
    // Records the shown document as one undo step (the oldest beyond the limit goes) and ends
    // what could be redone.
    void remember()
    {
        m_undo.append(shown());
        while (m_undo.size() > m_rules.historyLimit)
            m_undo.removeFirst();
        m_redo.clear();
    }
    // Stores the newest snapshot (the live copy is dropped) and, with redo, keeps the document
    // it replaced; false when there is nothing to undo. The selection stays as it is.
    bool undo()
    {
        if (m_undo.isEmpty())
            return false;
        const Document snapshot = m_undo.takeLast();
        if (m_rules.redo)
            m_redo.append(bound());
        m_live.reset();
        m_document.set(snapshot);
        return true;
    }
    // The mirror of undo; the undo side takes the replaced document without the limit, so the
    // two together never hold more than the limit.
    bool redo()
    {
        if (m_redo.isEmpty())
            return false;
        const Document next = m_redo.takeLast();
        m_undo.append(bound());
        m_live.reset();
        m_document.set(next);
        return true;
    }

    // ---- the one commit
    // Records as asked, stores `next` (one write) and then takes the selection when one is
    // given; false when nothing was stored.
    bool commit(const Document &next, Snapshot snapshot, std::optional<std::optional<QUuid>> selection = {})
    {
        if (snapshot == Snapshot::whenChanged && next == bound())
            return false;
        if (snapshot != Snapshot::none)
            remember();
        m_document.set(next);
        if (selection)
            m_selectedID = *selection;
        return true;
    }
    // Stores the item in place of the stored one with its id, recording nothing; false when
    // there is none or it is already so.
    bool replace(const Item &item)
    {
        Document next = bound();
        const auto i = indexOf(next, item.id);
        if (!i || Traits::items(next)[*i] == item)
            return false;
        Traits::items(next)[*i] = item;
        return commit(next, Snapshot::none);
    }

    // ---- the live copy and the gestures
    // Puts the item into the live copy of the shown document; false when its id is not shown.
    bool update(const Item &item)
    {
        Document next = shown();
        const auto i = indexOf(next, item.id);
        if (!i)
            return false;
        Traits::items(next)[*i] = item;
        m_live = std::move(next);
        return true;
    }
    // Stores the live copy once and drops it, recording nothing; false when there is none.
    bool commitLive()
    {
        if (!m_live)
            return false;
        const Document next = *m_live;
        m_live.reset();
        return commit(next, Snapshot::none);
    }

    // The item as it was when the running gesture of that kind began.
    const std::optional<Item> &origin(Gesture gesture) const
    {
        return gesture == Gesture::move ? m_moveOrigin : m_resizeOrigin;
    }
    // One change of a move of `item`: none when the item is locked or a resize runs; else the
    // item as the move began. The first change of a move records one snapshot, keeps the
    // item as its origin and selects it.
    std::optional<Item> moving(const Item &item)
    {
        if (item.locked || m_resizeOrigin)
            return std::nullopt;
        if (!m_moveOrigin) {
            remember();
            m_moveOrigin = item;
            m_selectedID = item.id;
        }
        return m_moveOrigin;
    }
    // One change of a resize: none when the item is locked; the first change records one
    // snapshot and keeps the item as its origin.
    std::optional<Item> resizing(const Item &item)
    {
        if (item.locked)
            return std::nullopt;
        if (!m_resizeOrigin) {
            remember();
            m_resizeOrigin = item;
        }
        return m_resizeOrigin;
    }
    void end(Gesture gesture) { (gesture == Gesture::move ? m_moveOrigin : m_resizeOrigin).reset(); }

private:
    Rules m_rules;
    Binding<Document> m_document;
    std::optional<Document> m_live;
    std::optional<QUuid> m_selectedID;
    QList<Document> m_undo;
    QList<Document> m_redo;
    std::optional<Item> m_moveOrigin;
    std::optional<Item> m_resizeOrigin;
};

// What the layouts that place their own items share: the list of items they own, in the order
// added, and the ones that show. The placing is each layout's. Main thread.
#pragma once

#include <QLayout>
#include <QList>

namespace kavro {

class OwnedItemsLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~OwnedItemsLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

protected:
    // The items that are not hidden, in order.
    QList<QLayoutItem*> visibleItems() const;

private:
    QList<QLayoutItem*> m_items; // owned
};

} // namespace kavro

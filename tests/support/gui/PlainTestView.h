#pragma once
#include "settings/FileHelpers.h"
#include "store/StoreGrid.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/View.h"
#include "widgets/StoreGridView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

/// A view that tests register beside the real ones: one grid over a table of
/// the user's database, no toolbar of its own, no entry dialog. It shows that
/// the frame's shared commands serve whatever view is registered.
class PlainTestView : public View {
public:
    static constexpr int Code = 900;
    PlainTestView(ViewHost &host, const QString &table, QWidget *parent)
        : View(host, parent), m_table(table)
    {
        setObjectName("tabPlainTest");
        grdPlain = new StoreGridView(this);
        grdPlain->setObjectName("grdPlain");
        auto *l = new QVBoxLayout(this);
        l->addWidget(grdPlain);
    }
    QList<int> codes() const override { return {Code}; }
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grdPlain; }
    QString captionSuffix(int) const override { return QStringLiteral("-测试视图"); }
    void open(int code) override
    {
        m_store.Open(m_host.user().UserFolder, m_table);
        m_store.Grid = grdPlain->grid();
        activateAs(code);
        requery();
    }
    void requery() override
    {
        m_store.BuildSelect();
        m_store.OpenQuery();
        SetupGridColumns(*grdPlain->grid());
        m_store.DefaultSort();
        m_host.refreshPanes();
    }
    ViewPanes panes() override { return {}; }

    StoreGridView *grdPlain;

private:
    mutable TMoney m_store; ///< a store of its own on the user's database
    QString m_table;
};

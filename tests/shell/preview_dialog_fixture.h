// The fixture of the window tests of the preview dialogs (Regulations, Transformations, the
// Light studio): the editor started as the program starts it with scripted dialogs, a
// picture opened as a project, an image layer added, the mouse sent to the preview. The
// dialog is closed after each test, before the undo writers are waited for.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <memory>

#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "platform/vcl_bitmap.h"
#include "scripted_dialogs.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "started_window.h"
#include "user_folders.h"

template <class Form>
class TPreviewDialogTest : public ::testing::Test {
protected:
    explicit TPreviewDialogTest(QPointer<Form>& form) : fForm(form) {}

    void SetUp() override {
        window = StartTestWindow();
        window->resize(1000, 700);
    }
    void TearDown() override {
        if (fForm) {
            BeforeClose(*fForm);
            fForm->close();
            QApplication::processEvents();
        }
        WaitForUndoSaves();
        StopTestWindow(window);
    }
    // Whatever keeps the dialog from asking a question as it closes.
    virtual void BeforeClose(Form&) {}

    void Open(const TBitmap& picture) {
        window->ProjectsArea().NewProjectFromBitmap(picture);
        window->CanvasView().RedrawCanvas(false, false);
    }
    // The item of that caption in the window's menu of that title.
    QAction* MenuItem(const QString& menuTitle, const QString& caption) {
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (menu->title() == menuTitle)
                for (QAction* a : menu->actions())
                    if (a->text() == caption) return a;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    // An image layer at (x, y) made current.
    void AddLayer(int32_t x, int32_t y, const TBitmap& layer) {
        const int32_t i = ++LayerCount;
        LayerNames[i] = "Layer";
        LayerFileNames[i].clear();
        AssignLayerFileName(i);
        TBitmap copy;
        copy.Assign(layer);
        SaveLayerBitmap(i, copy);
        LayerWidth[i] = layer.Width();
        LayerHeight[i] = layer.Height();
        LayerX[i] = x;
        LayerY[i] = y;
        LayerTransparency[i] = 0;
        LayerVisible[i] = true;
        CurrentLayer = i;
    }
    static void Mouse(QWidget* target, QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void Click(QWidget* target, QPoint at) {
        Mouse(target, QEvent::MouseButtonPress, at);
        Mouse(target, QEvent::MouseButtonRelease, at);
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;

private:
    QPointer<Form>& fForm;
};

// The main window's form: every action, widget and layout of the window as a
// non-owning pointer named after its object name. setupUi builds the widget
// tree on the window (the widgets belong to the window's parent tree) and
// connects the window's on_<object>_<signal> slots by name; it has no other
// behaviour. The editing panel (scrollAreaWidgetContents) is built by
// setupEditingPanel.
#pragma once

// Like a generated form header, this one brings the widget classes it
// names, so users can reach every member's interface directly.
#include "app/zoomablelabel.h"
#include "kxengine/params/panelsliderrows.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_MainWindow {
public:
    void setupUi(QMainWindow* MainWindow);
    void retranslateUi(QMainWindow* MainWindow);

    // Actions (children of the window), in menu order.
    QAction* actionAdd_Photo;
    QAction* actionRemove_Photo;
    QAction* actionSave_As;
    QAction* actionExit;
    QAction* actionDiscard_All_Change;
    QAction* actionZoom_In;
    QAction* actionZoom_Out;
    QAction* actionFit_Screen;
    QAction* actionSingle_View;
    QAction* actionBefore_After_View;
    QAction* actionLumivex_Tutorial;
    QAction* actionCorvella_Blog;
    QAction* actionUpdate;
    QAction* actionAbout_Lumivex;

    QWidget* centralwidget;
    QVBoxLayout* verticalLayout;

    // Top bar: the logo and the tool buttons at fixed positions.
    QWidget* menuWidget;
    QToolButton* logo;
    QToolButton* btn_Add;
    QToolButton* btn_Clear;
    QToolButton* btn_Recover;
    QToolButton* btn_ZoomIn;
    QToolButton* btn_ZoomOut;
    QToolButton* btn_fitscreen;
    QToolButton* btn_Original;
    QToolButton* btn_OriginalWid;
    QToolButton* btn_compared;
    QToolButton* btn_Upgrade;
    QToolButton* btn_Home;

    // Work area: preset list, view area, editing panel column.
    QWidget* widget_2;
    QHBoxLayout* horizontalLayout;
    QWidget* listView_widget;
    QHBoxLayout* horizontalLayout_4;
    QListWidget* listWidget;
    QWidget* viewWidget;
    QVBoxLayout* imageLayout;
    QProgressBar* progressBar;
    QStackedWidget* stackedWidget;
    QWidget* image_widget;
    QHBoxLayout* horizontalLayout_5;
    PixLabel* image_label;
    QWidget* page_4;
    QHBoxLayout* horizontalLayout_6;
    PixLabel* original_image;
    PixLabel* filter_image;
    QWidget* rightWidget;
    QHBoxLayout* horizontalLayout_2;
    QTabWidget* tabWidget;
    QWidget* widget;
    QHBoxLayout* horizontalLayout_3;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_3;

    // Editing panel. Each section widget holds its heading, its indicator
    // (heading name + "_2") and its slider rows; a row (<slider>_row) holds
    // its caption (<slider>_caption), the slider and its value field
    // (slider name + "_2").
    QWidget* widget_4;  // EXPOSURE
    QLabel* exposure_label;
    QLabel* label_3;

    QWidget* widget_5;  // SHADOWS / HIGHLIGHTS
    QPushButton* shButton;
    QLabel* shButton_2;

    QWidget* widget_6;  // TONE MAPPING
    QPushButton* tmButton;
    QLabel* tmButton_2;

    QWidget* widget_7;  // DYNAMIC RANGE COMPRESSION
    QPushButton* drcButton;
    QLabel* drcButton_2;

    QWidget* widget_8;  // SHARPENING
    QPushButton* sharpeningButton;
    QLabel* sharpeningButton_2;

    QWidget* widget_9;  // LOCAL CONTRAST
    QPushButton* lcButton;
    QLabel* lcButton_2;

    QWidget* NoseReduction;  // NOISE REDUCTION
    QPushButton* nrButton;
    QLabel* nrButton_2;

    QWidget* WhiteBalance;  // WHITE BALANCE
    QPushButton* wbButton;
    QLabel* wbButton_2;

    // VIBRANCE: the "Pastel Tones" row is created second and covers the
    // "Saturated Tones" row, whose value field is a plain label.
    QWidget* Vibrance;
    QPushButton* vibranceButton;
    QLabel* vibranceButton_2;

    QWidget* ChannelMixer;  // CHANNEL MIXER
    QPushButton* cmButton;
    QLabel* cmButton_2;

    QWidget* SoftLight;  // SOFT LIGHT
    QPushButton* slButton;
    QLabel* slButton_2;

    QWidget* VigneteeFilter;  // VIGNETTE FILTER
    QPushButton* vfButton;
    QLabel* vfButton_2;

    // The slider rows, from the panel's row table: the row widget, its
    // caption, the slider and its value field.
#define KX_DECLARE_SLIDER_ROW(section, widget, y, captionWidth, caption, minimum, maximum, initial, fieldText, \
                              reset, offset, divisor, write, field, fieldWidget)                               \
    QWidget* widget##_row;                                                                                      \
    QLabel* widget##_caption;                                                                                   \
    QSlider* widget;                                                                                            \
    fieldWidget* widget##_2;
    KX_PANEL_SLIDER_ROWS(KX_DECLARE_SLIDER_ROW)
#undef KX_DECLARE_SLIDER_ROW

    // Bottom bar.
    QWidget* widget1;
    QVBoxLayout* verticalLayout_2;
    QToolButton* Export_Photo;

    QMenuBar* menuBar;
    QMenu* menuFile;
    QMenu* menuEdit;
    QMenu* menuView;
    QMenu* menuTutorial;
    QMenu* menuAbout;

private:
    // The steps of setupUi, in its order.
    void setupWindowFrame(QMainWindow* MainWindow);
    void setupActions(QMainWindow* MainWindow);
    void setupTopBar();
    void setupWorkArea();
    void setupEditingPanel();
    void setupBottomBar();
    void setupMenus(QMainWindow* MainWindow);
    void retranslateTopBar();
    void retranslateMenus();
    void retranslateEditingPanel();
};

namespace Ui {
class MainWindow : public Ui_MainWindow {};
} // namespace Ui

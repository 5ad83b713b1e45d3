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
    QWidget* exposure_compensationSlider_row;
    QLabel* exposure_compensationSlider_caption;
    QSlider* exposure_compensationSlider;
    QLineEdit* exposure_compensationSlider_2;
    QWidget* exposure_compressionSlider_row;
    QLabel* exposure_compressionSlider_caption;
    QSlider* exposure_compressionSlider;
    QLineEdit* exposure_compressionSlider_2;
    QWidget* exposure_blackSlider_row;
    QLabel* exposure_blackSlider_caption;
    QSlider* exposure_blackSlider;
    QLineEdit* exposure_blackSlider_2;
    QWidget* exposure_lightnessSlider_row;
    QLabel* exposure_lightnessSlider_caption;
    QSlider* exposure_lightnessSlider;
    QLineEdit* exposure_lightnessSlider_2;
    QWidget* exposure_contrastSlider_row;
    QLabel* exposure_contrastSlider_caption;
    QSlider* exposure_contrastSlider;
    QLineEdit* exposure_contrastSlider_2;
    QWidget* exposure_saturationSlider_row;
    QLabel* exposure_saturationSlider_caption;
    QSlider* exposure_saturationSlider;
    QLineEdit* exposure_saturationSlider_2;

    QWidget* widget_5;  // SHADOWS / HIGHLIGHTS
    QPushButton* shButton;
    QLabel* shButton_2;
    QWidget* sh_highlightsSlider_row;
    QLabel* sh_highlightsSlider_caption;
    QSlider* sh_highlightsSlider;
    QLineEdit* sh_highlightsSlider_2;
    QWidget* sh_hTonalWSlider_row;
    QLabel* sh_hTonalWSlider_caption;
    QSlider* sh_hTonalWSlider;
    QLineEdit* sh_hTonalWSlider_2;
    QWidget* sh_shadowsSlider_row;
    QLabel* sh_shadowsSlider_caption;
    QSlider* sh_shadowsSlider;
    QLineEdit* sh_shadowsSlider_2;
    QWidget* sh_sTonalWSlider_row;
    QLabel* sh_sTonalWSlider_caption;
    QSlider* sh_sTonalWSlider;
    QLineEdit* sh_sTonalWSlider_2;
    QWidget* sh_radiusSlider_row;
    QLabel* sh_radiusSlider_caption;
    QSlider* sh_radiusSlider;
    QLineEdit* sh_radiusSlider_2;

    QWidget* widget_6;  // TONE MAPPING
    QPushButton* tmButton;
    QLabel* tmButton_2;
    QWidget* tm_strengthSlider_row;
    QLabel* tm_strengthSlider_caption;
    QSlider* tm_strengthSlider;
    QLineEdit* tm_strengthSlider_2;
    QWidget* tm_gammaSlider_row;
    QLabel* tm_gammaSlider_caption;
    QSlider* tm_gammaSlider;
    QLineEdit* tm_gammaSlider_2;
    QWidget* tm_edgeSlider_row;
    QLabel* tm_edgeSlider_caption;
    QSlider* tm_edgeSlider;
    QLineEdit* tm_edgeSlider_2;
    QWidget* tm_scaleSlider_row;
    QLabel* tm_scaleSlider_caption;
    QSlider* tm_scaleSlider;
    QLineEdit* tm_scaleSlider_2;
    QWidget* tm_reweightingSlider_row;
    QLabel* tm_reweightingSlider_caption;
    QSlider* tm_reweightingSlider;
    QLineEdit* tm_reweightingSlider_2;

    QWidget* widget_7;  // DYNAMIC RANGE COMPRESSION
    QPushButton* drcButton;
    QLabel* drcButton_2;
    QWidget* drc_amountSlider_row;
    QLabel* drc_amountSlider_caption;
    QSlider* drc_amountSlider;
    QLineEdit* drc_amountSlider_2;
    QWidget* drc_detailSlider_row;
    QLabel* drc_detailSlider_caption;
    QSlider* drc_detailSlider;
    QLineEdit* drc_detailSlider_2;
    QWidget* drc_anchorSlider_row;
    QLabel* drc_anchorSlider_caption;
    QSlider* drc_anchorSlider;
    QLineEdit* drc_anchorSlider_2;

    QWidget* widget_8;  // SHARPENING
    QPushButton* sharpeningButton;
    QLabel* sharpeningButton_2;
    QWidget* sharpen_contrastSlider_row;
    QLabel* sharpen_contrastSlider_caption;
    QSlider* sharpen_contrastSlider;
    QLineEdit* sharpen_contrastSlider_2;
    QWidget* sharpen_blurRadiusSlider_row;
    QLabel* sharpen_blurRadiusSlider_caption;
    QSlider* sharpen_blurRadiusSlider;
    QLineEdit* sharpen_blurRadiusSlider_2;
    QWidget* sharpen_amoutSlider_row;
    QLabel* sharpen_amoutSlider_caption;
    QSlider* sharpen_amoutSlider;
    QLineEdit* sharpen_amoutSlider_2;
    QWidget* sharpen_thresholdSlider_row;
    QLabel* sharpen_thresholdSlider_caption;
    QSlider* sharpen_thresholdSlider;
    QLineEdit* sharpen_thresholdSlider_2;
    QWidget* sharpen_radiusSlider_row;
    QLabel* sharpen_radiusSlider_caption;
    QSlider* sharpen_radiusSlider;
    QLineEdit* sharpen_radiusSlider_2;

    QWidget* widget_9;  // LOCAL CONTRAST
    QPushButton* lcButton;
    QLabel* lcButton_2;
    QWidget* lc_radiusSlider_row;
    QLabel* lc_radiusSlider_caption;
    QSlider* lc_radiusSlider;
    QLineEdit* lc_radiusSlider_2;
    QWidget* lc_amountSlider_row;
    QLabel* lc_amountSlider_caption;
    QSlider* lc_amountSlider;
    QLineEdit* lc_amountSlider_2;
    QWidget* lc_darknessLevelSlider_row;
    QLabel* lc_darknessLevelSlider_caption;
    QSlider* lc_darknessLevelSlider;
    QLineEdit* lc_darknessLevelSlider_2;
    QWidget* lc_lightnessSlidrt_row;
    QLabel* lc_lightnessSlidrt_caption;
    QSlider* lc_lightnessSlidrt;
    QLineEdit* lc_lightnessSlidrt_2;

    QWidget* NoseReduction;  // NOISE REDUCTION
    QPushButton* nrButton;
    QLabel* nrButton_2;
    QWidget* nr_gammaSlider_row;
    QLabel* nr_gammaSlider_caption;
    QSlider* nr_gammaSlider;
    QLineEdit* nr_gammaSlider_2;

    QWidget* WhiteBalance;  // WHITE BALANCE
    QPushButton* wbButton;
    QLabel* wbButton_2;
    QWidget* wb_temperatureSlider_row;
    QLabel* wb_temperatureSlider_caption;
    QSlider* wb_temperatureSlider;
    QLineEdit* wb_temperatureSlider_2;
    QWidget* wb_tinkSlider_row;
    QLabel* wb_tinkSlider_caption;
    QSlider* wb_tinkSlider;
    QLineEdit* wb_tinkSlider_2;
    QWidget* wb_equalizerSlider_row;
    QLabel* wb_equalizerSlider_caption;
    QSlider* wb_equalizerSlider;
    QLineEdit* wb_equalizerSlider_2;

    // VIBRANCE: the "Pastel Tones" row is created second and covers the
    // "Saturated Tones" row, whose value field is a plain label.
    QWidget* Vibrance;
    QPushButton* vibranceButton;
    QLabel* vibranceButton_2;
    QWidget* vibrance_saturatedSlider_row;
    QLabel* vibrance_saturatedSlider_caption;
    QSlider* vibrance_saturatedSlider;
    QLabel* vibrance_saturatedSlider_2;
    QWidget* vibrance_pastelSlider_row;
    QLabel* vibrance_pastelSlider_caption;
    QSlider* vibrance_pastelSlider;
    QLineEdit* vibrance_pastelSlider_2;

    QWidget* ChannelMixer;  // CHANNEL MIXER
    QPushButton* cmButton;
    QLabel* cmButton_2;
    QWidget* cm_red1Slider_row;
    QLabel* cm_red1Slider_caption;
    QSlider* cm_red1Slider;
    QLineEdit* cm_red1Slider_2;
    QWidget* cm_red2Slider_row;
    QLabel* cm_red2Slider_caption;
    QSlider* cm_red2Slider;
    QLineEdit* cm_red2Slider_2;
    QWidget* cm_red3Slider_row;
    QLabel* cm_red3Slider_caption;
    QSlider* cm_red3Slider;
    QLineEdit* cm_red3Slider_2;
    QWidget* cm_green1Slider_row;
    QLabel* cm_green1Slider_caption;
    QSlider* cm_green1Slider;
    QLineEdit* cm_green1Slider_2;
    QWidget* cm_green2Slider_row;
    QLabel* cm_green2Slider_caption;
    QSlider* cm_green2Slider;
    QLineEdit* cm_green2Slider_2;
    QWidget* cm_green3Slider_row;
    QLabel* cm_green3Slider_caption;
    QSlider* cm_green3Slider;
    QLineEdit* cm_green3Slider_2;
    QWidget* cm_blue1Slider_row;
    QLabel* cm_blue1Slider_caption;
    QSlider* cm_blue1Slider;
    QLineEdit* cm_blue1Slider_2;
    QWidget* cm_blue2Slider_row;
    QLabel* cm_blue2Slider_caption;
    QSlider* cm_blue2Slider;
    QLineEdit* cm_blue2Slider_2;
    QWidget* cm_blue3Slider_row;
    QLabel* cm_blue3Slider_caption;
    QSlider* cm_blue3Slider;
    QLineEdit* cm_blue3Slider_2;

    QWidget* SoftLight;  // SOFT LIGHT
    QPushButton* slButton;
    QLabel* slButton_2;
    QWidget* sl_strengthSlider_row;
    QLabel* sl_strengthSlider_caption;
    QSlider* sl_strengthSlider;
    QLineEdit* sl_strengthSlider_2;

    QWidget* VigneteeFilter;  // VIGNETTE FILTER
    QPushButton* vfButton;
    QLabel* vfButton_2;
    QWidget* vf_strengthSlider_row;
    QLabel* vf_strengthSlider_caption;
    QSlider* vf_strengthSlider;
    QLineEdit* vf_strengthSlider_2;
    QWidget* vf_featherSlider_row;
    QLabel* vf_featherSlider_caption;
    QSlider* vf_featherSlider;
    QLineEdit* vf_featherSlider_2;
    QWidget* vf_roundnessSlider_row;
    QLabel* vf_roundnessSlider_caption;
    QSlider* vf_roundnessSlider;
    QLineEdit* vf_roundnessSlider_2;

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

// The geometry, the two pictures and switching between the views.

#include "manhattanplot.h"
#include "mywidget.h"
#include "sharedstate.h"

using namespace quorvel;

namespace {

QImage genomePicture(const QList<int> &pos, const QList<double> &value, int n, double ratio)
{
    return drawGenomePlot(pos, value, n, currentGeometry(), currentRunTable(), stripes != 0,
                          QString::fromLocal8Bit(shortname), PointDrawing::Direct, ratio);
}

RegionStyle regionStyle(const QLineEdit *startEdit, const QLineEdit *endEdit)
{
    return RegionStyle{.stripes = stripes != 0,
                       .line = line != 0,
                       .startText = startEdit->text(),
                       .endText = endEdit->text()};
}

// The picture as the plot's label shows it. globalmap and pm_orig are the pictures Save
// writes, one pixel for each of the picture's; a screen with more (a device pixel ratio above
// 1) gets the same scene drawn again at its ratio, so that the plot is as sharp as the
// buttons instead of scaled up. At ratio 1 it is the picture itself.
template <class Draw> QPixmap onScreen(const QLabel *label, const QPixmap &picture, Draw draw)
{
    const double ratio = label->devicePixelRatioF();
    return ratio > 1 ? QPixmap::fromImage(draw(ratio)) : picture;
}

} // namespace

void MyWidget::getParameters()
{
    const ViewGeometry view = viewGeometry(Pos_list, Value_list, ekraan, currentGeometry(),
                                           globaldisplay == 1, ++globaltimes);
    setCurrentGeometry(view.geometry);
    if (view.genome) {
        error_stream << genomeScaleLogLine() << "\n";
        setCurrentGenomeScale(*view.genome);
    }
}

QPixmap MyWidget::plot0(QList<int> Pos_l, QList<double> Value_l, int N)
{
    const QImage image = genomePicture(Pos_l, Value_l, N, 1);
    globaldisplay = 1;
    return QPixmap::fromImage(image);
}

QPixmap MyWidget::plot(QList<int> Pos_l, QList<double> Value_l, int N)
{
    const QImage image =
        drawRegionPlot(Pos_l, Value_l, N, currentGeometry(), regionStyle(startEdit, endEdit));
    return QPixmap::fromImage(image);
}

void MyWidget::reloadPhoto0()
{
    const int N = int(Pos_list.size());
    globalmap = plot0(Pos_list, Value_list, N);
    globalmapShown = onScreen(pixmapLabel, globalmap, [&](double ratio) {
        return genomePicture(Pos_list, Value_list, N, ratio);
    });
    fileLabel->setText(QString::fromLocal8Bit(shortname));
    displayGlobal();
}

void MyWidget::reloadPhoto()
{
    displayLocal();
    const int N = int(Pos_list.size());
    pm_orig = plot(Pos_list, Value_list, N);
    pixmapLabel->setPixmap(onScreen(pixmapLabel, pm_orig, [&](double ratio) {
        return drawRegionPlot(Pos_list, Value_list, N, currentGeometry(),
                              regionStyle(startEdit, endEdit), PointDrawing::Direct, ratio);
    }));
    fileLabel->setText(QString::fromLocal8Bit(shortname));
}

void MyWidget::displayGlobal()
{
    if (Tag.size() < 2)
        return;
    pixmapLabel->setPixmap(globalmapShown);
    globaldisplay = 1;
    checkBox1->hide();
    checkBox2->hide();
    globalFileButton->hide();
    remainingButton->hide();
    removeButton->hide();
    removeButton2->hide();
    startEdit->hide();
    endEdit->hide();
    textLabel->setText(
        QStringLiteral("HINT: Draw a box in or around a chromosome to select an entire chromsome"));
}

void MyWidget::displayLocal()
{
    globaldisplay = 0;
    checkBox1->show();
    checkBox2->show();
    globalFileButton->show();
    remainingButton->show();
    removeButton->show();
    removeButton2->show();
    startEdit->show();
    endEdit->show();
    textLabel->setText(QString());
}

void MyWidget::checkBox1Action()
{
    if (checkBox1->checkState() == Qt::Unchecked)
        line = 0;
    if (checkBox1->checkState() == Qt::Checked)
        line = 1;
    reloadPhoto();
}

void MyWidget::checkBox2Action()
{
    if (checkBox2->checkState() == Qt::Unchecked)
        stripes = 0;
    if (checkBox2->checkState() == Qt::Checked)
        stripes = 1;
    reloadPhoto();
}

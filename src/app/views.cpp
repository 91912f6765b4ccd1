// The geometry, the two pictures and switching between the views.

#include "manhattanplot.h"
#include "mywidget.h"
#include "sharedstate.h"

using namespace quorvel;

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
    const QImage image = drawGenomePlot(Pos_l, Value_l, N, currentGeometry(), currentRunTable(),
                                        stripes != 0, QString::fromLocal8Bit(shortname));
    globaldisplay = 1;
    return QPixmap::fromImage(image);
}

QPixmap MyWidget::plot(QList<int> Pos_l, QList<double> Value_l, int N)
{
    const QImage image = drawRegionPlot(Pos_l, Value_l, N, currentGeometry(),
                                        RegionStyle{.stripes = stripes != 0,
                                                    .line = line != 0,
                                                    .startText = startEdit->text(),
                                                    .endText = endEdit->text()});
    return QPixmap::fromImage(image);
}

void MyWidget::reloadPhoto0()
{
    const int N = int(Pos_list.size());
    globalmap = plot0(Pos_list, Value_list, N);
    fileLabel->setText(QString::fromLocal8Bit(shortname));
    displayGlobal();
}

void MyWidget::reloadPhoto()
{
    displayLocal();
    const int N = int(Pos_list.size());
    pm_orig = plot(Pos_list, Value_list, N);
    pixmapLabel->setPixmap(pm_orig);
    fileLabel->setText(QString::fromLocal8Bit(shortname));
}

void MyWidget::displayGlobal()
{
    if (Tag.size() < 2)
        return;
    pixmapLabel->setPixmap(globalmap);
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

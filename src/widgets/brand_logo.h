#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace vornix::ui {

// The app's logo at a given height in logical pixels; the width follows the image's aspect.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double height = 64, QWidget* parent = nullptr);

    double logoHeight() const { return m_height; }
    void setLogoHeight(double height);

    QSize sizeHint() const override;

    // The logo rendered at `height` logical pixels for a display with `dpr`: from the SVG where
    // Qt Svg is present, else from the picture below.
    static QPixmap pixmap(double height, qreal dpr = 1.0);
    // The same from the PNG rendered at build time (sharp up to 420 pixels high).
    static QPixmap picturePixmap(double height, qreal dpr = 1.0);
    static QString assetPath();
    // The logo centred on square pixmaps of the usual icon sizes: the window's icon.
    static QIcon icon();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_height;
    QPixmap m_cache;
};

}

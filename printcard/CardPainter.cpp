/*
 * Draws one side of a card, item by item in list order, so that later items cover earlier ones.
 * Boxes are scaled from millimetres to device dots here, while font sizes stay in points and
 * depend on the resolution the device reports. A null job switches photos and fields to
 * placeholders.
 */
#include "CardPainter.h"

#include "CardJob.h"

#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace printcard {

namespace {

QRectF toDevice(const QRectF& mm, double dotsPerMm)
{
    return {mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm, mm.height() * dotsPerMm};
}

// The photo, or a null image when it is missing, unreadable or too large.
QImage readPhoto(const QString& path)
{
    QImageReader reader(path);
    // The size is asked for before decoding, so an oversized picture is refused without holding
    // its pixels in memory. A format that cannot tell its size in advance is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxPhotoPixels || size.height() > MaxPhotoPixels)
        return {};
    return reader.read();
}

void drawPhoto(QPainter& painter, const QRectF& box, const CardJob* job)
{
    if (!job) {
        painter.fillRect(box, QColor(0xd8, 0xd8, 0xd8));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("照片"));
        return;
    }
    const QImage photo = readPhoto(job->photoPath);
    if (photo.isNull() || photo.width() == 0 || photo.height() == 0)
        return;
    QRectF target = box;
    if (job->zoomPhoto) {
        // Kept in proportion and centred in the box.
        const QSizeF fitted = QSizeF(photo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        // A 300 x 400 photo in a 100 x 100 box is fitted to 75 x 100, so it moves right by 12.5
        // and not down.
        target = QRectF(box.x() + (box.width() - fitted.width()) / 2,
                        box.y() + (box.height() - fitted.height()) / 2,
                        fitted.width(),
                        fitted.height());
    }
    painter.drawImage(target, photo);
}

} // namespace

void drawSide(QPainter& painter, const std::vector<CardItem>& items, const CardJob* job, double dotsPerMm)
{
    // Gives the caller back its pen, font and render hints, so one painter can draw several sides
    // in turn.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const CardItem& item : items) {
        const QRectF box = toDevice(item.box, dotsPerMm);
        // Only size and weight are replaced, and for each item anew; the font family stays the one
        // the painter came with.
        QFont font = painter.font();
        font.setPointSizeF(item.fontSize);
        font.setBold(item.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        switch (item.kind) {
        case CardItem::Kind::Photo:
            drawPhoto(painter, box, job);
            break;
        case CardItem::Kind::Frame:
            painter.setPen(QPen(Qt::black, 0.2 * dotsPerMm));
            painter.drawRect(box);
            break;
        case CardItem::Kind::Text:
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, item.text);
            break;
        case CardItem::Kind::Field: {
            const QString text = job ? job->valueFor(item.role, item.column)
                                     : QStringLiteral("[%1]").arg(item.column.isEmpty() ? item.role : item.column);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
            break;
        }
        }
    }
    painter.restore();
}

} // namespace printcard

/*
 * Draws the tool pictograms as vector shapes and returns them as icons. ToolIcon prepares a
 * transparent pixmap, scales the painter to a grid of 20 by 20 units and lets Draw choose the
 * shapes by tool id, so all coordinates below are in those units, with y growing downwards. Draw
 * starts from a plain outline pen and no fill, and its cases change both freely because the
 * painter serves a single icon. Helpers shared by several pictures either restore the painter or
 * leave the brush empty, but Star and FourWayArrow leave their own pen set.
 */
#include "editing/window/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

#include "editing/tools.h"

namespace {

const QColor kInk(45, 45, 45);
const QColor kAccent(40, 110, 200);
const QColor kWarm(205, 70, 50);
const QColor kPaper(250, 250, 250);

// A pen for outlines; the dashed one is the marching-ants look of the selection tools.
QPen Ink(qreal width = 1.4) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
// Dash lengths count in pen widths, so at width 1.2 a dash is 2.4 units and a gap 1.8. The flat
// cap keeps the dashes from growing into the gaps, as round caps would.
QPen Dashed() {
    QPen pen(kInk, 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({2.0, 1.5});
    return pen;
}

// Only the direction of from to tip matters, not the distance. The two rear corners lie size units
// back from the tip, turned 0.5 radians (about 29 degrees) to either side: from (0,0) to (10,0)
// with size 4 they are near (6.5, 1.9) and (6.5, -1.9). The outline uses the caller's pen, and the
// brush is left empty, so a caller that wants a fill afterwards must set it again.
void Arrowhead(QPainter& p, QPointF from, QPointF tip, qreal size) {
    const qreal a = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    const QPointF left(tip.x() - size * std::cos(a - 0.5), tip.y() - size * std::sin(a - 0.5));
    const QPointF right(tip.x() - size * std::cos(a + 0.5), tip.y() - size * std::sin(a + 0.5));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({tip, left, right}));
    p.setBrush(Qt::NoBrush);
}

void FourWayArrow(QPainter& p, QPointF c, qreal r) {
    p.setPen(Ink(1.3));
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    for (QPointF tip : {QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() - r),
                        QPointF(c.x(), c.y() + r)})
        Arrowhead(p, c, tip, 3.2);
}

// Ten corners, 36 degrees apart, alternate between the outer and inner radius, which gives five
// points. The start at -90 degrees puts the first point straight above the centre, at (c.x, c.y -
// outer).
void Star(QPainter& p, QPointF c, qreal outer, qreal inner, const QColor& fill) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    p.setPen(Ink(1.0));
    p.setBrush(fill);
    p.drawPolygon(star);
    p.setBrush(Qt::NoBrush);
}

// A round brush lying from the lower left to the upper right, its tip dipped in colour.
void Brush(QPainter& p, const QColor& tip) {
    p.save();
    // The brush is built upright around the origin and then turned 45 degrees clockwise, so the
    // handle at negative y goes to the upper right. The end of the hair at (0, 9.5) lands near
    // (3.3, 16.7). The surrounding save and restore keep this transform, the pen and the brush
    // from reaching the caller.
    p.translate(10, 10);
    p.rotate(45);
    p.setPen(Ink(1.1));
    p.setBrush(QColor(150, 100, 60));
    p.drawRoundedRect(QRectF(-1.6, -9.5, 3.2, 9), 1.2, 1.2);  // handle
    p.setBrush(QColor(170, 170, 175));
    p.drawRect(QRectF(-2, -0.5, 4, 2.5));  // ferrule
    QPainterPath hair;
    hair.moveTo(-2.2, 2);
    hair.cubicTo(-2.8, 6, -0.5, 8.5, 0, 9.5);
    hair.cubicTo(0.5, 8.5, 2.8, 6, 2.2, 2);
    hair.closeSubpath();
    p.setBrush(tip);
    p.drawPath(hair);
    p.restore();
}

void Dropper(QPainter& p) {
    p.save();
    p.translate(10, 10);
    p.rotate(45);
    p.setPen(Ink(1.1));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(-2.6, -9, 5.2, 4.5), 2, 2);  // bulb
    p.drawRect(QRectF(-3.2, -4.8, 6.4, 1.4));              // collar
    p.setBrush(kPaper);
    QPainterPath tube;
    // The tube begins at y -3.4, exactly where the collar ends (-4.8 + 1.4), and narrows to its
    // point at (0, 9), which the rotation brings to about (3.6, 16.4).
    tube.moveTo(-1.6, -3.4);
    tube.lineTo(1.6, -3.4);
    tube.lineTo(1.1, 6);
    tube.lineTo(0, 9);
    tube.lineTo(-1.1, 6);
    tube.closeSubpath();
    p.drawPath(tube);
    p.restore();
}

void Draw(QPainter& p, int32_t tool) {
    // These defaults are what the plain ellipse, rectangle, rounded rectangle and hexagon cases
    // rely on, since they set neither pen nor brush themselves.
    p.setPen(Ink());
    p.setBrush(Qt::NoBrush);
    switch (tool) {
        case kToolNone: {
            const QPolygonF arrow({QPointF(5, 2.5), QPointF(5, 16), QPointF(8.4, 12.8), QPointF(10.8, 17.8),
                                   QPointF(12.9, 16.8), QPointF(10.6, 12), QPointF(15, 12)});
            p.setBrush(kPaper);
            p.drawPolygon(arrow);
            break;
        }
        case 1:  // crop / work area
            p.setPen(Ink(1.8));
            p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(6, 14), QPointF(18, 14)}));
            p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(14, 6), QPointF(14, 18)}));
            break;
        case 2:  // move layer
            p.setPen(Ink(1.0));
            // An alpha of 70 out of 255 leaves the square just over a quarter opaque. It is drawn
            // before the arrows so that they lie on top of it.
            p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 70));
            p.drawRect(QRectF(4.5, 4.5, 11, 11));
            FourWayArrow(p, {10, 10}, 8);
            break;
        case 3: {  // erase/restore layer
            p.save();
            p.translate(10, 11);
            p.rotate(-40);
            p.setPen(Ink(1.1));
            p.setBrush(QColor(235, 150, 160));
            // The two parts of the eraser share the edge at x = 1: the pink one runs from -7 to 1,
            // the paper-coloured one from 1 to 7.
            p.drawRoundedRect(QRectF(-7, -3.5, 8, 7), 1, 1);
            p.setBrush(kPaper);
            p.drawRoundedRect(QRectF(1, -3.5, 6, 7), 1, 1);
            p.restore();
            p.setPen(Ink(1.0));
            p.drawLine(QPointF(3, 18), QPointF(17, 18));
            break;
        }
        case 4:  // move selection
            p.setPen(Dashed());
            p.drawRect(QRectF(2.5, 2.5, 10, 10));
            FourWayArrow(p, {13.5, 13.5}, 5);
            break;
        case 5:  // selection from a colour
            p.setPen(Dashed());
            p.drawRect(QRectF(2.5, 2.5, 15, 15));
            p.setPen(Ink(1.0));
            p.setBrush(kWarm);
            p.drawRect(QRectF(5.5, 5.5, 5, 5));
            p.setBrush(kAccent);
            p.drawRect(QRectF(9.5, 9.5, 5, 5));
            break;
        case 6:  // magic wand
            p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, 17), QPointF(11.5, 8.5));
            Star(p, {14, 6}, 5, 2.2, QColor(250, 210, 60));
            break;
        case 7: {  // lasso
            p.setPen(Dashed());
            p.drawEllipse(QRectF(2.5, 2.5, 15, 10));
            p.setPen(Ink(1.2));
            QPainterPath tail;
            tail.moveTo(6, 11.5);
            tail.cubicTo(4, 14, 8, 15, 6, 18);
            p.drawPath(tail);
            break;
        }
        case 8:  // polygon lasso
            p.setPen(Dashed());
            p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(9, 2.5), QPointF(17, 6), QPointF(14, 15),
                                     QPointF(6, 17.5)}));
            p.setPen(Ink(1.0));
            p.setBrush(kPaper);
            for (QPointF c : {QPointF(3, 8), QPointF(9, 2.5), QPointF(17, 6), QPointF(14, 15), QPointF(6, 17.5)})
                p.drawRect(QRectF(c.x() - 1.3, c.y() - 1.3, 2.6, 2.6));
            break;
        case 9:  // selection by painting
            p.setPen(Dashed());
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            p.save();
            // Shrinks the shared brush and moves it down and right within the icon: its centre
            // (10, 10) goes to 3 + 0.85 * 10 = 11.5 on both axes. The translation comes first, so
            // it is not scaled itself.
            p.translate(3, 3);
            p.scale(0.85, 0.85);
            Brush(p, kAccent);
            p.restore();
            break;
        // Stands for the whole range of geometric selections, because ToolIcon maps each id of
        // that range to the first one before calling Draw.
        case kToolGeometricSelectionFirst:
            p.setPen(Dashed());
            p.drawRect(QRectF(2.5, 4.5, 15, 11));
            break;
        case 18:  // pick colour
            Dropper(p);
            break;
        case 19: {  // text
            QPainterPath t;
            t.addRect(QRectF(3.5, 3, 13, 3));
            t.addRect(QRectF(8.5, 3, 3, 14));
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            // The two bars overlap where the stem meets the top. A path fills by the odd-even rule
            // by default, which would leave that overlap as a hole; simplified() merges the bars
            // into one outline.
            p.drawPath(t.simplified());
            break;
        }
        case 20: {  // pencil
            p.save();
            p.translate(10, 10);
            p.rotate(45);
            p.setPen(Ink(1.0));
            p.setBrush(QColor(245, 190, 60));
            p.drawRect(QRectF(-2.2, -9, 4.4, 12));
            p.setBrush(QColor(240, 215, 170));
            p.drawPolygon(QPolygonF({QPointF(-2.2, 3), QPointF(2.2, 3), QPointF(0, 8.5)}));
            p.setBrush(kInk);
            // The lead fits the wooden cone exactly: the cone is 2.2 wide on each side at y 3 and
            // closes at 8.5, so at 6.5 it is 2.2 * 2 / 5.5 = 0.8.
            p.drawPolygon(QPolygonF({QPointF(-0.8, 6.5), QPointF(0.8, 6.5), QPointF(0, 8.5)}));
            p.restore();
            break;
        }
        case 21:  // line
            p.setPen(Ink(1.8));
            p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
            break;
        case 22:  // arrow
            p.setPen(Ink(1.8));
            // The shaft stops at (14, 6), short of the tip at (17, 3), so its thick round end is
            // hidden inside the head instead of blunting the point.
            p.drawLine(QPointF(3.5, 16.5), QPointF(14, 6));
            p.setPen(Ink(1.0));
            Arrowhead(p, {3.5, 16.5}, {17, 3}, 7);
            break;
        case 23:
            p.drawEllipse(QRectF(2.5, 4.5, 15, 11));
            break;
        case 24:
            p.drawRect(QRectF(2.5, 4.5, 15, 11));
            break;
        case 25:
            p.drawRoundedRect(QRectF(2.5, 4.5, 15, 11), 4, 4);
            break;
        case 26: {  // regular polygon
            QPolygonF hexagon;
            for (int i = 0; i < 6; ++i)
                hexagon << QPointF(10 + 7.5 * std::cos(i * M_PI / 3), 10 + 7.5 * std::sin(i * M_PI / 3));
            p.drawPolygon(hexagon);
            break;
        }
        case 27: {  // Bezier curve with its handles
            QPainterPath curve;
            curve.moveTo(2.5, 16);
            curve.cubicTo(5, 2, 15, 18, 17.5, 4);
            p.setPen(Ink(1.6));
            p.drawPath(curve);
            p.setPen(QPen(kAccent, 1.0));
            // The handles are drawn separately from the curve and end at (5, 4) and (15, 16),
            // while its control points are (5, 2) and (15, 18). Reshaping the curve therefore does
            // not move them.
            p.drawLine(QPointF(2.5, 16), QPointF(5, 4));
            p.drawLine(QPointF(17.5, 4), QPointF(15, 16));
            p.setBrush(kAccent);
            p.drawEllipse(QPointF(5, 4), 1.5, 1.5);
            p.drawEllipse(QPointF(15, 16), 1.5, 1.5);
            break;
        }
        case 28: {  // paint bucket
            p.save();
            p.translate(9, 11);
            p.rotate(-30);
            p.setPen(Ink(1.1));
            p.setBrush(kPaper);
            p.drawPolygon(QPolygonF({QPointF(-5, -4), QPointF(5, -4), QPointF(4, 5), QPointF(-4, 5)}));
            p.setBrush(Qt::NoBrush);
            // Arc angles are in sixteenths of a degree, so this is the upper half of a circle
            // centred on (0, -4). Its ends meet the bucket's rim corners at (-5, -4) and (5, -4).
            p.drawArc(QRectF(-5, -9, 10, 10), 0, 180 * 16);
            p.restore();
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            QPainterPath drop;
            drop.moveTo(16, 9);
            drop.cubicTo(14, 13, 14.5, 16, 16, 16);
            drop.cubicTo(17.5, 16, 18, 13, 16, 9);
            p.drawPath(drop);
            break;
        }
        case 29:  // replace colour
            p.setPen(Ink(1.0));
            p.setBrush(kWarm);
            p.drawRect(QRectF(1.5, 1.5, 7, 7));
            p.setBrush(kAccent);
            p.drawRect(QRectF(11.5, 11.5, 7, 7));
            p.setPen(Ink(1.3));
            p.drawLine(QPointF(6, 12), QPointF(9.5, 15));
            Arrowhead(p, {6, 12}, {11, 16.2}, 3.5);
            p.drawLine(QPointF(14, 8), QPointF(10.5, 5));
            Arrowhead(p, {14, 8}, {9, 3.8}, 3.5);
            break;
        case 30:  // paint brush
            Brush(p, kWarm);
            break;
        case 31:  // history brush: a brush and the arrow of going back
            Brush(p, QColor(120, 170, 90));
            p.setPen(QPen(kAccent, 1.4, Qt::SolidLine, Qt::RoundCap));
            // Runs counterclockwise from 30 degrees through 270, ending at 300 degrees near (7.5,
            // 9), where the arrowhead is placed.
            p.drawArc(QRectF(1.5, 1.5, 8, 8), 30 * 16, 270 * 16);
            Arrowhead(p, {5.5, 9.5}, {9.4, 7.2}, 2.8);
            break;
        case 32: {  // clone: a rubber stamp
            p.setPen(Ink(1.1));
            p.setBrush(QColor(150, 100, 60));
            p.drawEllipse(QRectF(6.5, 1.5, 7, 6));
            p.drawRect(QRectF(8.5, 7, 3, 4));
            p.setBrush(kPaper);
            p.drawRoundedRect(QRectF(3, 11, 14, 4), 1, 1);
            p.setPen(Ink(1.6));
            p.drawLine(QPointF(3, 17.5), QPointF(17, 17.5));
            break;
        }
        case 33:  // object stamp
            Star(p, {10, 10.5}, 8.5, 3.6, kAccent);
            break;
        case 34: {  // deformer: a grid pulled out of shape
            p.setPen(Ink(1.0));
            for (int i = 0; i < 4; ++i) {
                // Grid lines sit at 3, 7.7, 12.4 and 17.1. The bend shrinks by 0.8 per line, from
                // 2.5 to 0.1, so the distortion is strongest at the top left and the last lines
                // are almost straight.
                const qreal v = 3 + i * 4.7;
                QPainterPath h;
                h.moveTo(2, v);
                h.cubicTo(7, v - 2.5 + i * 0.8, 13, v + 2.5 - i * 0.8, 18, v);
                p.drawPath(h);
                QPainterPath w;
                w.moveTo(v, 2);
                w.cubicTo(v + 2.5 - i * 0.8, 7, v - 2.5 + i * 0.8, 13, v, 18);
                p.drawPath(w);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

QIcon ToolIcon(int32_t tool) {
    constexpr qreal kScale = 2.0;  // drawn at twice the size so it stays sharp on dense screens
    QPixmap pixmap(static_cast<int>(kToolIconSize * kScale), static_cast<int>(kToolIconSize * kScale));
    // Set before the painter is opened, so that painting happens in device-independent units: the
    // pixmap has 40 by 40 pixels but is addressed as 20 by 20.
    pixmap.setDevicePixelRatio(kScale);
    // A new pixmap has undefined content. Clearing it ahead of the id check also gives an unknown
    // id a blank icon of the usual size.
    pixmap.fill(Qt::transparent);
    if (tool < 0 || tool >= kToolCount) return QIcon(pixmap);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 20-unit drawing grid to the icon size. The factor is 1 now; a kToolIconSize of 30
    // would make it 1.5 without touching any shape.
    painter.scale(kToolIconSize / 20.0, kToolIconSize / 20.0);
    Draw(painter, tool >= kToolGeometricSelectionFirst && tool <= kToolGeometricSelectionLast
                      ? kToolGeometricSelectionFirst
                      : tool);
    return QIcon(pixmap);
}

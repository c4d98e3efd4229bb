#ifndef TESTS_RECODISPLAY_SILHOUETTES_H
#define TESTS_RECODISPLAY_SILHOUETTES_H

// Silhouette files for the verification tests: a white outline (255) on
// black, made from an object mask.

#include <QImage>

// The outline of the mask's object (pixels with grey >= 128): object pixels
// within `thickness` pixels (chessboard distance) of the background or the
// image border. It encloses the object's inside 4-connectedly.
QImage silhouetteFromMask(const QImage &mask, int thickness = 3);

#endif

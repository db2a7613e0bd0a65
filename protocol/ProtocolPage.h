#pragma once
// The session's protocol as a one-page PDF for the psychologist's file: A4, in Russian, for a printer;
// real text in the embedded Liberation faces. Needs a QGuiApplication (its fonts); any thread may draw.

#include "protocol/SessionProtocol.h"

#include <QByteArray>

// The PDF's bytes; empty if it could not be drawn.
QByteArray protocolPdf(const SessionProtocol &protocol);

#pragma once
// The XML data packet of client data sets: field descriptions and rows.
//
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="actname" fieldtype="string" WIDTH="255"/> ...
//   </FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW actname="actNewSale" shortcut="F2"/> ...</ROWDATA></DATAPACKET>
//
// A row has one attribute per field; a Null value has none. The writer keeps to ASCII (other
// characters as character references), so the file reads back the same on any system.

#include "platform/dataset/DataSetTypes.h"

#include <QList>
#include <QString>
#include <QVariantList>

struct TPacketField
{
    QString Name;
    TFieldType Type = ftString;
    int Size = 0;     // characters of a text field
    bool Key = false; // part of the row's identity (not stored in the file)
};

struct TDataPacket
{
    QList<TPacketField> Fields;
    QList<QVariantList> Rows; // canonical values, one per field, Null as an invalid QVariant
};

// Both raise EDatabaseError naming the file and, for a malformed packet, what is wrong and where.
TDataPacket ReadDataPacket(const QString &fileName);
void WriteDataPacket(const QString &fileName, const TDataPacket &packet);

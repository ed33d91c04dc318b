#include "firmwaredelegate.h"

FirmwareDelegate::FirmwareDelegate(QWidget *parent)
    : QStyledItemDelegate(parent)
{
}

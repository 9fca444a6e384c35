#pragma once

#include "CPropertyComboBox.h"

// The ten property classes: each fixes its index, camera property id, action
// command and value table.
namespace shutterlink {

class CAEMode final : public CPropertyComboBox
{
public:
    CAEMode();
};

class CAv final : public CPropertyComboBox
{
public:
    CAv();
};

class CTv final : public CPropertyComboBox
{
public:
    CTv();
};

class CImageQuality final : public CPropertyComboBox
{
public:
    CImageQuality();
};

class CExposureComp final : public CPropertyComboBox
{
public:
    CExposureComp();
};

class CIso final : public CPropertyComboBox
{
public:
    CIso();
};

class CWB final : public CPropertyComboBox
{
public:
    CWB();
};

class CPictureStyle final : public CPropertyComboBox
{
public:
    CPictureStyle();
};

class CEvfAFMode final : public CPropertyComboBox
{
public:
    CEvfAFMode();
};

class CSaveTo final : public CPropertyComboBox
{
public:
    CSaveTo();
};

} // namespace shutterlink

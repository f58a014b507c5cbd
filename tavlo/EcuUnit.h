#pragma once
// Marks the requests of one unit on the ECU (a download group from its header to its end), so
// that a stop the job was asked for lets the unit finish instead of leaving it half sent.
#include "C25Com.h"

class CEcuUnit {
public:
    explicit CEcuUnit(CC25Com& com) : m_com(com) { m_com.BeginEcuUnit(); }
    ~CEcuUnit() { m_com.EndEcuUnit(); }
    CEcuUnit(const CEcuUnit&) = delete;
    CEcuUnit& operator=(const CEcuUnit&) = delete;

private:
    CC25Com& m_com;
};

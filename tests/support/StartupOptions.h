#pragma once
// The option readers of the command line in the order of the start-up, for tests and fuzz
// targets that read a whole line without the environment, the data search and the job.
#include "kestrin/shell/KestrinApp.h"

inline void ReadOptionsAsTheStartUp(CKestrinApp& app) {
    app.Is_SG_QZSach();
    app.IsDCFlashSG();
    app.IsSetFINWORM();
    app.bReloadOriginalSupplierConfiguration();
    app.bConfigurationCRC();
    app.bNoHWCheck();
    app.bRueckDokuDisabled();
    app.IsSetDORVEXFirmware();
    app.IsSetDriverType();
    app.IsSetBaudrate();
    app.IsInitJob();
    app.IsResetJob();
    app.No_KL15();
    app.IsModeOption();
    app.IsFileNameSet();
    app.IsTransferPathSet();
}

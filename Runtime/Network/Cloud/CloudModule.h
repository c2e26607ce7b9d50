#pragma once
// The registration functions of the ads, cloud web services and analytics
// modules, for the module manager's table. Threading: main thread, start-up.
void RegisterModule_VelkaAds();
void RegisterModule_CloudWebServices();
void RegisterModule_VelkaAnalytics();

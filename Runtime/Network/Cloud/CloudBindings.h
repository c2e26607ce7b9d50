#pragma once
// The internal calls of VelkaEngine.Cloud.Service.CloudService,
// VelkaEngine.Analytics.VelkaAnalyticsManager,
// VelkaEngine.Advertisements.VelkaAdsManager and VelkaAdsInternal.
// Threading: main thread (the script runtime's). Errors: null arguments
// raise NullReferenceException in argument order, then a destroyed service
// raises "CloudServiceHandler has already been destroyed".
void RegisterCloudServiceInternalCalls();
void RegisterVelkaAnalyticsInternalCalls();
// VelkaAdsInternal's table first, then the ads manager's.
void RegisterVelkaAdsInternalCalls();

#pragma once
// Every user-defaults key and notification name of the application, defined once. The settings
// schemas in resources/AppSettings.bundle give the defaults of the keys they list; the others
// hold small state.
namespace tesmora {

// --- launch, review prompt and old-system warning
inline constexpr const char* kApplicationLaunchTimeKey = "application_launch_time";
inline constexpr const char* kLaunchCountSinceReviewDialogKey = "launch_count_since_review_dialog";
inline constexpr const char* kReviewDialogLastShownKey = "review_dialog_last_shown";
inline constexpr const char* kReviewVersionKey = "review_version";
inline constexpr const char* kReviewDoneKey = "review_done";
inline constexpr const char* kOldSystemWarningShownKey = "ios_43_warning_shown";
inline constexpr const char* kOldSystemWarningShowCountKey = "ios_43_warning_show_count";
inline constexpr const char* kTesmoraVersionKey = "tesmora_version";

// --- settings of the main schema
inline constexpr const char* kScanOnLaunchKey = "scan_on_launch";
inline constexpr const char* kCameraScanModeKey = "camera_scan_mode";  // 0 single, 1 batch
inline constexpr const char* kSoundOnScanKey = "sound_on_scan";
inline constexpr const char* kVibrateOnScanKey = "vibrate_on_scan";
inline constexpr const char* kScanAndGoKey = "scan_and_go";
inline constexpr const char* kSafeBrowsingLookupKey = "safe_browsing_lookup";
inline constexpr const char* kPurgeOldRecordsKey = "purge_old_records";
inline constexpr const char* kPurgeAfterKey = "purge_after";
inline constexpr const char* kICloudIntegrationKey = "icloud_integration";

// --- small state of the screens
inline constexpr const char* kUseFrontCameraKey = "use_front_camera";
inline constexpr const char* kPhotoAlbumsScanMoveAndScaleKey = "photoAlbumsScanMoveAndScale";
inline constexpr const char* kProductPageURLKey = "productPageURL";

// --- the store
// The folder that stands for the cloud container (shared by the devices of one account).
inline constexpr const char* kCloudContainerPathKey = "cloud_container_path";

// --- the QR code generator (schema "Qrcode") and its colours
inline constexpr const char* kQRCodeErrorCorrectionLevelKey = "qrcode_ecl";              // 0 L, 1 M, 2 Q, 3 H
inline constexpr const char* kQRCodeMarginKey = "qrcode_margin";                         // modules
inline constexpr const char* kQRCodeCharacterEncodingKey = "qrcode_character_encoding";  // 1 Shift_JIS
inline constexpr const char* kQRCodeExportSizeKey = "qrcode_pes";                        // pixels, 0 = as drawn
inline constexpr const char* kForegroundColorKey = "fg_color";
inline constexpr const char* kBackgroundColorKey = "bg_color";
// The count of generated codes mailed or saved as a mail draft.
inline constexpr const char* kSentCodeCountKey = "sentCodeCount";

// --- outside services (defaults from "AppSettings.bundle/Services.plist"); the cloud-storage
// secret is kept in the secret store under its key
inline constexpr const char* kAnalyticsTrackingIDKey = "analytics_tracking_id";
inline constexpr const char* kReviewPageURLKey = "review_page_url";
inline constexpr const char* kSocialNetworkAppIDKey = "social_network_app_id";
inline constexpr const char* kSocialPageURLKey = "social_page_url";
inline constexpr const char* kMicroblogProfileAppURLKey = "microblog_profile_app_url";
inline constexpr const char* kMicroblogProfileWebURLKey = "microblog_profile_web_url";
inline constexpr const char* kCloudStorageAppKeyKey = "cloud_storage_app_key";
inline constexpr const char* kCloudStorageAppSecretKey = "cloud_storage_app_secret";  // secret store
// Scheme and host of the social network's login dialog and of its graph interface, and of the
// cloud storage's authorisation page, token address and upload address (all https; empty: the
// service is not set up).
inline constexpr const char* kSocialNetworkDialogURLKey = "social_network_dialog_url";
inline constexpr const char* kSocialNetworkGraphURLKey = "social_network_graph_url";
inline constexpr const char* kCloudStorageWebURLKey = "cloud_storage_web_url";
inline constexpr const char* kCloudStorageAPIURLKey = "cloud_storage_api_url";
inline constexpr const char* kCloudStorageContentURLKey = "cloud_storage_content_url";
// The social network's session: its access token and the token's expiry (seconds since 1970 as
// decimal text) in the secret store only (copies that earlier installations left in the user
// defaults are moved there at launch), and the account name shown by the composer (defaults).
inline constexpr const char* kFacebookAccessTokenKey = "FBAccessTokenKey";        // secret store
inline constexpr const char* kFacebookExpirationDateKey = "FBExpirationDateKey";  // secret store
inline constexpr const char* kFacebookUsernameKey = "facebook_username";
// The micro-blogging service: its consumer key and secret (the secret in the secret store), the
// scheme-less or https addresses of its API and picture upload (host and version segment) and
// its xAuth token address; empty: not set up.
inline constexpr const char* kTwitterConsumerKeyKey = "twitterConsumerKey";
inline constexpr const char* kTwitterConsumerSecretKey = "twitterConsumerSecret";  // secret store
inline constexpr const char* kTwitterAPIBaseKey = "twitterAPIBase";
inline constexpr const char* kTwitterUploadBaseKey = "twitterUploadBase";
inline constexpr const char* kTwitterAccessTokenURLKey = "twitterAccessTokenURL";
// The micro-blogging login: the user name that last obtained a token ("" once cleared), the user
// the stored token belongs to (defaults), and the prefix of the token's fields "KEY", "SECRET",
// ... in the secret store (copies earlier versions left in the defaults are moved there).
inline constexpr const char* kTwitterUsernameKey = "twitter_username";
inline constexpr const char* kTwitterTokenUsernameKey = "twitter_token_username";
inline constexpr const char* kTwitterTokenKeyPrefix = "OAUTH_Tesmora_token_";
// The cloud storage's linked account and its tokens (secret store).
inline constexpr const char* kCloudStorageCredentialsKey = "cloud_storage_credentials";
// The URL safety check, the companion service and link shortening.
inline constexpr const char* kSafeBrowsingLookupURLKey = "safeBrowsingLookupURL";
inline constexpr const char* kSafeBrowsingAPIKeyKey = "safeBrowsingAPIKey";  // secret store
inline constexpr const char* kSafeBrowsingAdvisoryURLKey = "safeBrowsingAdvisoryURL";
inline constexpr const char* kCompanionServiceURLKey = "companionServiceURL";
inline constexpr const char* kLinkShortenerURLKey = "linkShortenerURL";
inline constexpr const char* kLinkShortenerLoginKey = "linkShortenerLogin";
inline constexpr const char* kLinkShortenerAPIKeyKey = "linkShortenerAPIKey";  // secret store
inline constexpr const char* kVideoWatchURLPrefixKey = "videoWatchURLPrefix";
// The address the help page's feedback mail goes to.
inline constexpr const char* kFeedbackAddressKey = "feedback_address";

// --- notifications between the store, the settings and the history
inline constexpr const char* kRefetchAllDatabaseData = "RefetchAllDatabaseData";
inline constexpr const char* kReinitManagedObjectContext = "ReinitManagedObjectContext";
// Posted by the settings screens for every value they change: the object points at the key
// (a std::string, valid during delivery) and the user information maps the key to its new value.
inline constexpr const char* kAppSettingChanged = "kAppSettingChanged";

}  // namespace tesmora

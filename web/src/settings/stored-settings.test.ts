// The readers and writers of every stored key besides the ones of
// settings.test.ts: what each reads for a missing, unreadable or malformed
// value, and what each writer stores.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  analyticsEnabledFromStorageValue,
  hasAnalyticsFirstMarker,
  listenMeetingMonitorSettingsChanged,
  listenSummarySettingsChanged,
  migrateAnalyticsConsent,
  readAnalyticsDebug,
  readAnalyticsDownloadId,
  readAnalyticsEnabled,
  readCachedDeviceName,
  readCachedDeviceUuid,
  readDeveloperServerBaseUrl,
  readGuidePresetState,
  readLegacyAuthSession,
  readLegacySummaryFileParams,
  readLegacyTranscriptionFileParams,
  readLocalModelDownloads,
  readMeetingMonitorSettings,
  readRecordingShortcut,
  readSummarySettings,
  readTranscriptionSettings,
  removeAnalyticsDownloadId,
  removeLegacyAuthSession,
  removeLegacySummaryFileParams,
  removeLegacyTranscriptionFileParams,
  setAnalyticsFirstMarker,
  StorageKeys,
  writeAnalyticsDownloadId,
  writeAnalyticsEnabled,
  writeCachedDeviceName,
  writeCachedDeviceUuid,
  writeDeveloperServerBaseUrl,
  writeGuidePresetState,
  writeLocalModelDownloads,
  writeMeetingMonitorSettings,
  writeRecordingShortcut,
  writeSummarySettings,
  writeTranscriptionSettings,
} from '.';

const NOW = 1_700_000_000_000;
const stored = (key: string) => localStorage.getItem(key);
const store = (key: string, raw: string | null) => raw !== null && localStorage.setItem(key, raw);

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('device identity', () => {
  const id = '30-' + '0123456789abcdef'.repeat(2);
  it.each([
    ['missing', null, undefined],
    ['the device-id form', JSON.stringify(id), id],
    ['upper case', JSON.stringify(id.toUpperCase()), undefined],
    ['another prefix', JSON.stringify('31-' + id.slice(3)), undefined],
    ['too short', JSON.stringify(id.slice(0, -1)), undefined],
    ['a number', '30', undefined],
  ])('reads a cached id %s as %s', (_n, raw, expected) => {
    store(StorageKeys.DEVICE_UUID, raw);
    expect(readCachedDeviceUuid()).toBe(expected);
  });

  it.each([
    ['missing', null, undefined],
    ['blank', '"  "', undefined],
    ['a name', '"ana-laptop"', 'ana-laptop'],
  ])('reads a cached name %s as %s', (_n, raw, expected) => {
    store(StorageKeys.DEVICE_NAME, raw);
    expect(readCachedDeviceName()).toBe(expected);
  });

  it('stores both as JSON texts', () => {
    writeCachedDeviceUuid(id);
    writeCachedDeviceName('ana-laptop');
    expect([stored(StorageKeys.DEVICE_UUID), stored(StorageKeys.DEVICE_NAME)]).toEqual([JSON.stringify(id), '"ana-laptop"']);
  });
});

describe('analytics', () => {
  it('reads its switch by the rule of the crash-report switch', () => {
    expect(readAnalyticsEnabled()).toBe(true);
    for (const [raw, expected] of [['"true"', false], ['false', false], ['true', true]] as const) {
      store(StorageKeys.ANALYTICS_ENABLED, raw);
      expect(readAnalyticsEnabled()).toBe(expected);
    }
  });

  it('writes the switch as a flag and reads a storage value with true as the default', () => {
    writeAnalyticsEnabled(false);
    expect(stored(StorageKeys.ANALYTICS_ENABLED)).toBe('false');
    expect([null, 'false', 'true', '{bad'].map(analyticsEnabledFromStorageValue)).toEqual([true, false, true, true]);
    expect(console.warn).toHaveBeenCalledWith('[analytics-settings] failed to parse storage event value:', expect.any(SyntaxError));
  });

  it.each([
    ['absent', null, 'false', undefined, 'false'],
    ['holding true', 'true', 'false', true, 'true'],
    ['holding a text', '"granted"', null, true, 'true'],
    ['unreadable', '{', null, true, 'true'],
    ['holding false', 'false', 'true', false, 'false'],
  ])('migrates an older consent entry %s', (_n, consent, switchBefore, answer, switchAfter) => {
    store(StorageKeys.ANALYTICS_CONSENT, consent);
    store(StorageKeys.ANALYTICS_ENABLED, switchBefore);
    expect(migrateAnalyticsConsent()).toBe(answer);
    expect(stored(StorageKeys.ANALYTICS_CONSENT)).toBeNull();
    expect(stored(StorageKeys.ANALYTICS_ENABLED)).toBe(switchAfter);
  });

  it.each([
    ['missing', null, false],
    ['true', 'true', true],
    ['the text "true"', '"true"', false],
  ])('reads the debug flag %s as %s', (_n, raw, expected) => {
    store(StorageKeys.ANALYTICS_DEBUG, raw);
    expect(readAnalyticsDebug()).toBe(expected);
  });

  it('marks the first report of an event per key', () => {
    expect(hasAnalyticsFirstMarker('12', 'local')).toBe(false);
    setAnalyticsFirstMarker('12', 'local');
    expect(stored('tavro.analytics.first-marker.12.local')).toBe('true');
    expect([hasAnalyticsFirstMarker('12', 'local'), hasAnalyticsFirstMarker('12', 'cloud')]).toEqual([true, false]);
  });

  it('keeps a download id per model until it is removed', () => {
    store('tavro.analytics.download-id.ggml-small', '""');
    expect(readAnalyticsDownloadId('ggml-small')).toBeUndefined();
    writeAnalyticsDownloadId('ggml-small', 'dl-1');
    expect(stored('tavro.analytics.download-id.ggml-small')).toBe('"dl-1"');
    expect(readAnalyticsDownloadId('ggml-small')).toBe('dl-1');
    removeAnalyticsDownloadId('ggml-small');
    expect(readAnalyticsDownloadId('ggml-small')).toBeUndefined();
  });
});

describe('the account service address override', () => {
  it.each([
    ['missing', null, undefined],
    ['https with a path, query, fragment and slashes', '"https://api.example.test/api//?x=1#top"', 'https://api.example.test/api'],
    ['surrounded by blanks', '"  https://api.example.test  "', 'https://api.example.test'],
    ['plain http to this machine', '"http://127.0.0.1:8443/api/"', 'http://127.0.0.1:8443/api'],
    ['plain http to localhost', '"http://localhost:9000"', 'http://localhost:9000'],
    ['plain http to another host', '"http://api.example.test/api"', undefined],
    ['another scheme', '"ftp://api.example.test"', undefined],
    ['not a URL', '"api.example.test"', undefined],
    ['empty', '""', undefined],
    ['not a text', '42', undefined],
  ])('reads %s', (_n, raw, expected) => {
    store(StorageKeys.DEVELOPER_SERVER_BASE_URL, raw);
    expect(readDeveloperServerBaseUrl()).toBe(expected);
  });

  it('stores the normalised address, removes it for an empty one and refuses one that does not normalise', () => {
    expect(writeDeveloperServerBaseUrl('https://api.example.test/api/?debug')).toBe('https://api.example.test/api');
    expect(stored(StorageKeys.DEVELOPER_SERVER_BASE_URL)).toBe('"https://api.example.test/api"');
    expect(() => writeDeveloperServerBaseUrl('http://api.example.test')).toThrow('Invalid developer server base URL');
    expect(stored(StorageKeys.DEVELOPER_SERVER_BASE_URL)).toBe('"https://api.example.test/api"');
    expect(writeDeveloperServerBaseUrl('  ')).toBeUndefined();
    expect(stored(StorageKeys.DEVELOPER_SERVER_BASE_URL)).toBeNull();
  });
});

describe('the session entry of earlier versions', () => {
  it('is read as stored and then removed', () => {
    expect(readLegacyAuthSession()).toBeUndefined();
    store(StorageKeys.AUTH_SESSION, '{"userId":3,"accessToken":"a"}');
    expect(readLegacyAuthSession()).toEqual({ userId: 3, accessToken: 'a' });
    removeLegacyAuthSession();
    expect(stored(StorageKeys.AUTH_SESSION)).toBeNull();
  });
});

describe('transcription settings', () => {
  const DEFAULTS = {
    defaultMode: 'local',
    languageMode: 'default',
    defaultModel: '',
    realtimeTranscriptionDuringRecording: false,
    autoTranscribeAfterRecordOrImport: true,
    askTranscriptionSettingsOnImport: false,
    transcriptionCompleteNotificationEnabled: false,
  };
  it.each([
    ['missing', null, DEFAULTS],
    ['not JSON', '{', DEFAULTS],
    ['a list', '[1]', DEFAULTS],
    [
      'every field set',
      JSON.stringify({
        defaultMode: 'cloud', languageMode: 'manual', language: ' ja ', defaultModel: ' ggml-small ', realtimeTranscriptionModel: 'ggml-small',
        realtimeTranscriptionDuringRecording: true, autoTranscribeAfterRecordOrImport: false, askTranscriptionSettingsOnImport: true,
        transcriptionCompleteNotificationEnabled: true,
      }),
      {
        defaultMode: 'cloud', languageMode: 'manual', language: 'ja', defaultModel: 'ggml-small', realtimeTranscriptionModel: 'ggml-small',
        realtimeTranscriptionDuringRecording: true, autoTranscribeAfterRecordOrImport: false, askTranscriptionSettingsOnImport: true,
        transcriptionCompleteNotificationEnabled: true,
      },
    ],
    [
      'values of other forms',
      JSON.stringify({ defaultMode: 'Cloud', languageMode: 'auto', language: '  ', realtimeTranscriptionModel: '', autoTranscribeAfterRecordOrImport: 'no' }),
      DEFAULTS,
    ],
  ])('reads %s', (_n, raw, expected) => {
    store(StorageKeys.TRANSCRIPTION_SETTINGS, raw);
    expect(readTranscriptionSettings()).toEqual(expected);
  });

  it('stores the whole normalised record in its order', () => {
    expect(writeTranscriptionSettings({ language: 'zh', defaultModel: 'm', extra: 1 })).toEqual({ ...DEFAULTS, language: 'zh', defaultModel: 'm' });
    expect(Object.keys(JSON.parse(stored(StorageKeys.TRANSCRIPTION_SETTINGS)!))).toEqual([
      'defaultMode', 'languageMode', 'language', 'defaultModel', 'realtimeTranscriptionDuringRecording',
      'autoTranscribeAfterRecordOrImport', 'askTranscriptionSettingsOnImport', 'transcriptionCompleteNotificationEnabled',
    ]);
  });

  it.each([
    ['missing', null, undefined],
    ['without a file id', '{"mode":"cloud"}', undefined],
    [
      'a whole record',
      '{"fileId":7,"mode":"cloud","languageMode":"manual","language":" en ","model":" ggml-small ","updatedAt":5}',
      { fileId: 7, mode: 'cloud', languageMode: 'manual', language: 'en', model: 'ggml-small', updatedAt: 5 },
    ],
    ['a sparse record', '{"fileId":7,"mode":"Cloud","language":""}', { fileId: 7, mode: 'local', languageMode: 'default', model: '', updatedAt: NOW }],
  ])('reads the older per-file parameters %s', (_n, raw, expected) => {
    store('tavro.transcription.file-params.v1.7', raw);
    expect(readLegacyTranscriptionFileParams(7)).toEqual(expected);
    removeLegacyTranscriptionFileParams(7);
    expect(stored('tavro.transcription.file-params.v1.7')).toBeNull();
  });
});

describe('local model downloads', () => {
  it('reads each known state in its form and leaves out the others', () => {
    store(
      StorageKeys.TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS,
      JSON.stringify({
        a: { status: 'downloading', progress: 1.5, errorMessage: '  ', updatedAt: 3 },
        b: { status: 'failed', progress: -1, errorMessage: ' disk full ', completedAt: 'x' },
        c: { status: 'paused', updatedAt: 1 },
        d: { status: 'downloaded', completedAt: 9, updatedAt: 9 },
        e: 'downloaded',
      }),
    );
    expect(readLocalModelDownloads()).toEqual({
      a: { status: 'downloading', progress: 1, updatedAt: 3 },
      b: { status: 'failed', progress: 0, errorMessage: 'disk full', updatedAt: NOW },
      d: { status: 'downloaded', completedAt: 9, updatedAt: 9 },
    });
  });

  it('stores the normalised map and removes the key once it is empty', () => {
    expect(writeLocalModelDownloads({ a: { status: 'downloading', progress: 0.5 } })).toEqual({ a: { status: 'downloading', progress: 0.5, updatedAt: NOW } });
    expect(JSON.parse(stored(StorageKeys.TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS)!)).toEqual({ a: { status: 'downloading', progress: 0.5, updatedAt: NOW } });
    expect(writeLocalModelDownloads({ a: { status: 'gone' } })).toEqual({});
    expect(stored(StorageKeys.TRANSCRIPTION_LOCAL_MODEL_DOWNLOADS)).toBeNull();
    expect(readLocalModelDownloads()).toEqual({});
  });
});

describe('summary settings', () => {
  const DEFAULTS = { autoSummaryEnabled: false, defaultMode: 'cloud', aiTitleEnabled: false };
  it.each([
    ['missing', null, DEFAULTS],
    ['not JSON', 'x', DEFAULTS],
    ['every field set', '{"autoSummaryEnabled":true,"defaultMode":"local","aiTitleEnabled":true,"defaultTemplateId":4}', {
      autoSummaryEnabled: true, defaultMode: 'local', aiTitleEnabled: true, defaultTemplateId: 4,
    }],
    ['a deleted default', '{"defaultTemplateId":null}', { ...DEFAULTS, defaultTemplateId: null }],
    ['a template id of another form', '{"defaultTemplateId":2.5,"defaultMode":"LOCAL"}', DEFAULTS],
    ['a template id of zero', '{"defaultTemplateId":0}', DEFAULTS],
  ])('reads %s', (_n, raw, expected) => {
    store(StorageKeys.SUMMARY_SETTINGS, raw);
    expect(readSummarySettings()).toEqual(expected);
  });

  it('stores the normalised record and announces it in this window, except when told not to', () => {
    const seen: unknown[] = [];
    const stop = listenSummarySettingsChanged((s) => seen.push(s));
    const written = writeSummarySettings({ autoSummaryEnabled: true, defaultTemplateId: 3 });
    expect(written).toEqual({ ...DEFAULTS, autoSummaryEnabled: true, defaultTemplateId: 3 });
    expect(JSON.parse(stored(StorageKeys.SUMMARY_SETTINGS)!)).toEqual(written);
    writeSummarySettings({ ...written, defaultTemplateId: null }, { announce: false });
    expect(seen).toEqual([written]);
    expect(readSummarySettings().defaultTemplateId).toBeNull();
    stop();
    writeSummarySettings(DEFAULTS);
    expect(seen).toHaveLength(1);
  });

  it.each([
    ['missing', null, undefined],
    ['without a template', '{"fileId":7}', undefined],
    ['without a file', '{"templateId":2}', undefined],
    [
      'a whole record',
      '{"fileId":7,"templateId":2,"mode":"local","aiTitleEnabled":true,"outputLanguage":"en","updatedAt":5}',
      { fileId: 7, templateId: 2, mode: 'local', aiTitleEnabled: true, outputLanguage: 'en', updatedAt: 5 },
    ],
    ['a sparse record', '{"fileId":7,"templateId":2,"mode":"remote"}', { fileId: 7, templateId: 2, mode: 'cloud', aiTitleEnabled: false, updatedAt: NOW }],
  ])('reads the older per-file parameters %s', (_n, raw, expected) => {
    store('tavro.summary.file-params.v1.7', raw);
    expect(readLegacySummaryFileParams(7)).toEqual(expected);
    removeLegacySummaryFileParams(7);
    expect(stored('tavro.summary.file-params.v1.7')).toBeNull();
  });
});

describe('the guide state', () => {
  const NONE = {
    hasGeneratedPresetFile: false, homeGuideClicked: false, presetTranscriptCompleted: false, summaryTabClicked: false, presetSummaryCompleted: false,
  };
  it.each([
    ['missing', null, NONE],
    ['wrong-typed fields', '{"hasGeneratedPresetFile":"yes","presetFileId":"5","homeGuideClicked":1}', NONE],
    ['a zero id', '{"presetFileId":0}', NONE],
    ['set fields', '{"hasGeneratedPresetFile":true,"presetFileId":5,"summaryTabClicked":true}', {
      ...NONE, hasGeneratedPresetFile: true, presetFileId: 5, summaryTabClicked: true,
    }],
  ])('reads %s', (_n, raw, expected) => {
    store(StorageKeys.GUIDE_PRESET, raw);
    expect(readGuidePresetState()).toEqual(expected);
  });

  it('merges each change into the stored state and stores it whole', () => {
    store(StorageKeys.GUIDE_PRESET, '{"hasGeneratedPresetFile":true,"presetFileId":5,"junk":1}');
    expect(writeGuidePresetState({ homeGuideClicked: true })).toEqual({ ...NONE, hasGeneratedPresetFile: true, presetFileId: 5, homeGuideClicked: true });
    expect(JSON.parse(stored(StorageKeys.GUIDE_PRESET)!)).toEqual({ ...NONE, hasGeneratedPresetFile: true, presetFileId: 5, homeGuideClicked: true });
    expect(writeGuidePresetState({ presetFileId: undefined }).presetFileId).toBeUndefined();
  });
});

describe('meeting monitor settings', () => {
  it.each([
    ['missing', null, { enabled: false, selectedApplicationIds: ['zoom', 'webex', 'teams', 'voov'] }],
    ['an empty list', '{"enabled":true,"selectedApplicationIds":[]}', { enabled: true, selectedApplicationIds: [] }],
    ['unknown ids and duplicates', '{"selectedApplicationIds":["lark","skype","zoom","lark",3]}', { enabled: false, selectedApplicationIds: ['lark', 'zoom'] }],
    ['a list of another form', '{"enabled":"true","selectedApplicationIds":"zoom"}', { enabled: false, selectedApplicationIds: ['zoom', 'webex', 'teams', 'voov'] }],
  ])('reads %s', (_n, raw, expected) => {
    store(StorageKeys.MEETING_MONITOR_SETTINGS, raw);
    expect(readMeetingMonitorSettings()).toEqual(expected);
  });

  it('stores the normalised record and announces it in this window', () => {
    const seen: unknown[] = [];
    const stop = listenMeetingMonitorSettingsChanged((s) => seen.push(s));
    const written = writeMeetingMonitorSettings({ enabled: true, selectedApplicationIds: ['teams', 'teams', 'nope'] });
    expect(written).toEqual({ enabled: true, selectedApplicationIds: ['teams'] });
    expect(stored(StorageKeys.MEETING_MONITOR_SETTINGS)).toBe('{"enabled":true,"selectedApplicationIds":["teams"]}');
    expect(seen).toEqual([written]);
    stop();
  });
});

describe('the recording shortcut', () => {
  it.each([
    ['missing', null, undefined],
    ['both parts', '{"accelerator":" Ctrl+Shift+R ","label":" Ctrl Shift R "}', { accelerator: 'Ctrl+Shift+R', label: 'Ctrl Shift R' }],
    ['an empty label', '{"accelerator":"Ctrl+R","label":" "}', undefined],
    ['no accelerator', '{"label":"R"}', undefined],
  ])('reads %s', (_n, raw, expected) => {
    store(StorageKeys.RECORDING_SHORTCUT, raw);
    expect(readRecordingShortcut()).toEqual(expected);
  });

  it('stores a trimmed shortcut and removes the key for one with an empty label', () => {
    expect(writeRecordingShortcut({ accelerator: 'Ctrl+R ', label: ' R' })).toEqual({ accelerator: 'Ctrl+R', label: 'R' });
    expect(stored(StorageKeys.RECORDING_SHORTCUT)).toBe('{"accelerator":"Ctrl+R","label":"R"}');
    expect(writeRecordingShortcut({ accelerator: 'Ctrl+R', label: '' })).toBeUndefined();
    expect(stored(StorageKeys.RECORDING_SHORTCUT)).toBeNull();
  });
});

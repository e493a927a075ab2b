// The transcription domain's handlers in "main-page": one per request name,
// each running the service's operation and answering with the envelope.
// Scalars are converted on arrival: file ids to numbers, task ids and
// keywords to texts (absent becomes the empty text).
import type { DomainHandlerRegistry } from '../bridge';
import { TRANSCRIPTION_CMD_ERROR, TranscriptionRequest as R, type TranscriptionCommandPort } from './transcription-port';

export function registerTranscriptionHandlers(registry: DomainHandlerRegistry, port: TranscriptionCommandPort): Promise<void> {
  const id = (p: unknown) => Number(p);
  const text = (p: unknown) => (p === undefined || p === null ? '' : String(p));
  const orNull = async <T>(v: Promise<T | undefined>) => (await v) ?? null;
  return registry.register('transcription', TRANSCRIPTION_CMD_ERROR, {
    // The runtime is main-page's own; a request from elsewhere changes nothing.
    [R.INIT]: async () => undefined,
    [R.HYDRATE_RUNTIME]: (p) => port.hydrateRuntime((p ?? {}) as never),
    [R.GET_SNAPSHOT]: () => port.getTranscriptionSnapshot(),
    [R.HYDRATE_FILE]: (p) => orNull(port.hydrateFile(p as never)),
    [R.GET_FILE_PARAMS]: (p) => orNull(port.getFileParams(id(p))),
    [R.SAVE_FILE_PARAMS]: (p) => port.saveFileParams(p as never),
    [R.LIST_CAPABILITIES]: (p) => port.listCapabilities((p ?? {}) as never),
    [R.LIST_DOWNLOADABLE_LOCAL_MODELS]: (p) => port.listDownloadableLocalModels((p ?? {}) as never),
    [R.DOWNLOAD_LOCAL_MODEL]: (p) => port.downloadLocalModel(p as never),
    [R.CANCEL_LOCAL_MODEL_DOWNLOAD]: (p) => port.cancelLocalModelDownload(p as never),
    [R.REMOVE_DOWNLOADED_LOCAL_MODEL]: (p) => port.removeDownloadedLocalModel(p as never),
    [R.CREATE_FROM_RECORDING]: (p) => port.createFromRecording(p as never),
    [R.CREATE_FROM_IMPORT]: (p) => port.createFromImport(p as never),
    [R.RETRANSCRIBE]: (p) => port.retranscribe(p as never),
    [R.APPLY_GUIDE_PRESET_TRANSCRIPT]: (p) => port.applyGuidePresetTranscript(p as never),
    [R.RETRY_TASK]: (p) => port.retryTask(id(p)),
    [R.EXECUTE_LOCAL_QUEUED_TASK]: (p) => port.executeLocalQueuedTask(text(p)),
    [R.CANCEL_QUEUED_TASK]: (p) => port.cancelQueuedTask(text(p)),
    [R.STOP_RUNTIME_FOR_LOGOUT]: (p) => port.stopRuntimeForLogout((p ?? {}) as never),
    [R.EDIT_SEGMENT]: (p) => port.editSegment(p as never),
    [R.EDIT_SEGMENT_SPEAKER]: (p) => port.editSegmentSpeaker(p as never),
    [R.RENAME_SPEAKER]: (p) => port.renameSpeaker(p as never),
    [R.GET_TRANSCRIPT_FOR_SUMMARY]: (p) => orNull(port.getTranscriptForSummary(id(p))),
    [R.SEARCH_TEXT_IDS]: (p) => port.searchTextIds(text(p)),
  });
}

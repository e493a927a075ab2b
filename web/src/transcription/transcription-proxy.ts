// The transcription command port of the windows other than "main-page":
// each operation is a window-bridge request to "main-page"; a failure
// envelope becomes an error with the domain message.
import { unwrapEnvelope, type WindowBridge } from '../bridge';
import { MAIN_WINDOW_LABEL } from '../native';
import { TranscriptionRequest as R, type TranscriptionCommandPort as Port } from './transcription-port';

type Out<K extends keyof Port> = Awaited<ReturnType<Port[K]>>;
type In<K extends keyof Port> = Parameters<Port[K]>[0];

export class TranscriptionCommandProxy implements Port {
  constructor(private readonly bridge: WindowBridge) {}

  private async call<T>(event: string, payload?: unknown): Promise<T> {
    return unwrapEnvelope<T>(await this.bridge.request(MAIN_WINDOW_LABEL, event, payload));
  }
  private async maybe<T>(event: string, payload?: unknown): Promise<T | undefined> {
    return (await this.call<T | null>(event, payload)) ?? undefined;
  }

  async init(): Promise<void> {}
  hydrateRuntime(input: In<'hydrateRuntime'>) {
    return this.call<Out<'hydrateRuntime'>>(R.HYDRATE_RUNTIME, input);
  }
  getTranscriptionSnapshot() {
    return this.call<Out<'getTranscriptionSnapshot'>>(R.GET_SNAPSHOT);
  }
  hydrateFile(input: In<'hydrateFile'>) {
    return this.maybe<NonNullable<Out<'hydrateFile'>>>(R.HYDRATE_FILE, input);
  }
  getFileParams(fileId: number) {
    return this.maybe<NonNullable<Out<'getFileParams'>>>(R.GET_FILE_PARAMS, fileId);
  }
  saveFileParams(input: In<'saveFileParams'>) {
    return this.call<Out<'saveFileParams'>>(R.SAVE_FILE_PARAMS, input);
  }
  listCapabilities(input: In<'listCapabilities'> = {}) {
    return this.call<Out<'listCapabilities'>>(R.LIST_CAPABILITIES, input);
  }
  listDownloadableLocalModels(input: In<'listDownloadableLocalModels'> = {}) {
    return this.call<Out<'listDownloadableLocalModels'>>(R.LIST_DOWNLOADABLE_LOCAL_MODELS, input);
  }
  downloadLocalModel(input: In<'downloadLocalModel'>) {
    return this.call<void>(R.DOWNLOAD_LOCAL_MODEL, input);
  }
  cancelLocalModelDownload(input: In<'cancelLocalModelDownload'>) {
    return this.call<void>(R.CANCEL_LOCAL_MODEL_DOWNLOAD, input);
  }
  removeDownloadedLocalModel(input: In<'removeDownloadedLocalModel'>) {
    return this.call<void>(R.REMOVE_DOWNLOADED_LOCAL_MODEL, input);
  }
  createFromRecording(input: In<'createFromRecording'>) {
    return this.call<Out<'createFromRecording'>>(R.CREATE_FROM_RECORDING, input);
  }
  createFromImport(input: In<'createFromImport'>) {
    return this.call<Out<'createFromImport'>>(R.CREATE_FROM_IMPORT, input);
  }
  retranscribe(input: In<'retranscribe'>) {
    return this.call<Out<'retranscribe'>>(R.RETRANSCRIBE, input);
  }
  applyGuidePresetTranscript(input: In<'applyGuidePresetTranscript'>) {
    return this.call<Out<'applyGuidePresetTranscript'>>(R.APPLY_GUIDE_PRESET_TRANSCRIPT, input);
  }
  retryTask(fileId: number) {
    return this.call<Out<'retryTask'>>(R.RETRY_TASK, fileId);
  }
  executeLocalQueuedTask(taskId: string) {
    return this.call<Out<'executeLocalQueuedTask'>>(R.EXECUTE_LOCAL_QUEUED_TASK, taskId);
  }
  cancelQueuedTask(taskId: string) {
    return this.call<void>(R.CANCEL_QUEUED_TASK, taskId);
  }
  stopRuntimeForLogout(input: In<'stopRuntimeForLogout'>) {
    return this.call<void>(R.STOP_RUNTIME_FOR_LOGOUT, input);
  }
  editSegment(input: In<'editSegment'>) {
    return this.call<void>(R.EDIT_SEGMENT, input);
  }
  editSegmentSpeaker(input: In<'editSegmentSpeaker'>) {
    return this.call<Out<'editSegmentSpeaker'>>(R.EDIT_SEGMENT_SPEAKER, input);
  }
  renameSpeaker(input: In<'renameSpeaker'>) {
    return this.call<void>(R.RENAME_SPEAKER, input);
  }
  getTranscriptForSummary(fileId: number) {
    return this.maybe<NonNullable<Out<'getTranscriptForSummary'>>>(R.GET_TRANSCRIPT_FOR_SUMMARY, fileId);
  }
  searchTextIds(keyword: string) {
    return this.call<number[]>(R.SEARCH_TEXT_IDS, keyword);
  }
  deleteForFile(): Promise<void> {
    return Promise.reject(new Error('Transcription deleteForFile is only available in the main-window SDK'));
  }
}

// The summary command port of the windows other than "main-page": each
// operation is a window-bridge request to "main-page"; a failure envelope
// becomes an error with the domain message.
import { mainRequests, type WindowBridge } from '../bridge';
import { SummaryRequest as R, type SummaryCommandPort as Port } from './summary-port';

type Out<K extends keyof Port> = Awaited<ReturnType<Port[K]>>;
type In<K extends keyof Port> = Parameters<Port[K]>[0];

export class SummaryCommandProxy implements Port {
  private readonly main;

  constructor(bridge: WindowBridge) {
    this.main = mainRequests(bridge);
  }

  async init(): Promise<void> {}
  hydrateRuntime() {
    return this.main.call<Out<'hydrateRuntime'>>(R.HYDRATE_RUNTIME);
  }
  getSummarySnapshot() {
    return this.main.call<Out<'getSummarySnapshot'>>(R.GET_SNAPSHOT);
  }
  searchSummaryIds(keyword: string) {
    return this.main.call<number[]>(R.SEARCH_SUMMARY_IDS, keyword);
  }
  loadSummaryDetail(fileId: number) {
    return this.main.maybe<NonNullable<Out<'loadSummaryDetail'>>>(R.LOAD_DETAIL, fileId);
  }
  getFileSummaryParams(fileId: number) {
    return this.main.maybe<NonNullable<Out<'getFileSummaryParams'>>>(R.GET_FILE_PARAMS, fileId);
  }
  saveFileSummaryParams(input: In<'saveFileSummaryParams'>) {
    return this.main.call<Out<'saveFileSummaryParams'>>(R.SAVE_FILE_PARAMS, input);
  }
  resolveSummaryCreateInput(input: In<'resolveSummaryCreateInput'>) {
    return this.main.call<Out<'resolveSummaryCreateInput'>>(R.RESOLVE_CREATE_INPUT, input);
  }
  repairInterruptedSummaryTasks(input: In<'repairInterruptedSummaryTasks'>) {
    return this.main.call<Out<'repairInterruptedSummaryTasks'>>(R.REPAIR_INTERRUPTED_TASKS, input);
  }
  createSummaryTask(input: In<'createSummaryTask'>) {
    return this.main.call<Out<'createSummaryTask'>>(R.CREATE_TASK, input);
  }
  regenerateSummary(input: In<'regenerateSummary'>) {
    return this.main.call<Out<'regenerateSummary'>>(R.REGENERATE, input);
  }
  applyGuidePresetSummary(input: In<'applyGuidePresetSummary'>) {
    return this.main.call<Out<'applyGuidePresetSummary'>>(R.APPLY_GUIDE_PRESET_SUMMARY, input);
  }
  retryTask(fileId: number) {
    return this.main.call<Out<'retryTask'>>(R.RETRY_TASK, fileId);
  }
  editSummary(input: In<'editSummary'>) {
    return this.main.call<Out<'editSummary'>>(R.EDIT_SUMMARY, input);
  }
  cancelTask(taskId: string) {
    return this.main.call<void>(R.CANCEL_TASK, taskId);
  }
  deleteSummary(fileId: number) {
    return this.main.call<void>(R.DELETE, fileId);
  }
  deleteByFileId(fileId: number) {
    return this.main.call<void>(R.DELETE_BY_FILE_ID, fileId);
  }
  generateAiTitleCandidate(input: In<'generateAiTitleCandidate'>) {
    return this.main.maybe<NonNullable<Out<'generateAiTitleCandidate'>>>(R.GENERATE_AI_TITLE_CANDIDATE, input);
  }
  getSummaryForTitle(fileId: number) {
    return this.main.maybe<NonNullable<Out<'getSummaryForTitle'>>>(R.GET_SUMMARY_FOR_TITLE, fileId);
  }
  generateTitleForFile(fileId: number) {
    return this.main.maybe<NonNullable<Out<'generateTitleForFile'>>>(R.GENERATE_TITLE_FOR_FILE, fileId);
  }
  executeLocalQueuedTask(taskId: string) {
    return this.main.call<Out<'executeLocalQueuedTask'>>(R.EXECUTE_LOCAL_QUEUED_TASK, taskId);
  }
  stopRuntimeForLogout(input: In<'stopRuntimeForLogout'>) {
    return this.main.call<void>(R.STOP_RUNTIME_FOR_LOGOUT, input);
  }
  listVisibleSummaryTemplates() {
    return this.main.call<Out<'listVisibleSummaryTemplates'>>(R.LIST_VISIBLE_TEMPLATES);
  }
  getDefaultSummaryTemplate() {
    return this.main.maybe<NonNullable<Out<'getDefaultSummaryTemplate'>>>(R.GET_DEFAULT_TEMPLATE);
  }
  getSummaryTemplateForEdit(id: number) {
    return this.main.maybe<NonNullable<Out<'getSummaryTemplateForEdit'>>>(R.GET_TEMPLATE_FOR_EDIT, id);
  }
  createCustomSummaryTemplate(input: In<'createCustomSummaryTemplate'>) {
    return this.main.call<Out<'createCustomSummaryTemplate'>>(R.CREATE_TEMPLATE, input);
  }
  updateSummaryTemplate(id: number, input: Parameters<Port['updateSummaryTemplate']>[1]) {
    return this.main.call<void>(R.UPDATE_TEMPLATE, { id, input });
  }
  softDeleteSummaryTemplate(id: number) {
    return this.main.call<Out<'softDeleteSummaryTemplate'>>(R.SOFT_DELETE_TEMPLATE, id);
  }
  reorderSummaryTemplates(ids: number[]) {
    return this.main.call<Out<'reorderSummaryTemplates'>>(R.REORDER_TEMPLATES, ids);
  }
  resetBuiltinSummaryTemplatesToDefault() {
    return this.main.call<Out<'resetBuiltinSummaryTemplatesToDefault'>>(R.RESET_BUILTIN_TEMPLATES);
  }
  resetBuiltinSummaryTemplate(id: number) {
    return this.main.call<void>(R.RESET_BUILTIN_TEMPLATE, id);
  }
}

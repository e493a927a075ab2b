// The meeting recorder bar's route (the bar draws no title bar).
export default function MeetingRecorderPage() {
  return <section data-page="meeting-recorder" />;
}

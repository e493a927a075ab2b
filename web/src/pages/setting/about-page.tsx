// The settings route "about".
import { useSearchParams } from 'react-router';

export default function SettingAboutPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-about" data-focus={query.get('focus') ?? ''} />;
}
